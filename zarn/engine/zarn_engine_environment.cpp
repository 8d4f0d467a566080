#include "zarn/engine/zarn_engine_environment.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>

#include "toolkit/logger/zarn_logger.h"
#include "toolkit/memory/allocator_stats.h"
#include "toolkit/util/system/thread_defaults.h"
#include "zarn/admin/zarn_statistics_manager.h"
#include "zarn/client/zarn_client_ack_manager.h"
#include "zarn/client/zarn_event_manager.h"
#include "zarn/config/zarn_config.h"
#include "zarn/config/zarn_config_data.h"
#include "zarn/core/zarn_iso_timestamp.h"
#include "zarn/core/zarn_thread_monitor.h"
#include "zarn/engine/zarn_engine_hooks.h"
#include "zarn/engine/zarn_global.h"
#include "zarn/engine/zarn_malloc_statistics.h"
#include "zarn/engine/zarn_signal_handler.h"
#include "zarn/engine/zarn_thread_tsd.h"
#include "zarn/memory/byte_out_buffer_cache.h"
#include "zarn/memory/zarn_memory_cache_manager.h"
#include "zarn/module/zarn_external_api_manager.h"
#include "zarn/pipeline/zarn_message_pipeline.h"
#include "zarn/processor/zarn_message_processor_manager.h"
#include "zarn/queue/zarn_message_queue_manager.h"
#include "zarn/replication/zarn_bootstrap_manager.h"
#include "zarn/replication/zarn_replication_manager.h"
#include "zarn/sow/zarn_sow_delete_oof_sub_manager.h"
#include "zarn/sow/zarn_sow_query_manager.h"
#include "zarn/sow/zarn_sow_topic_store_manager.h"
#include "zarn/transport/zarn_tcp_transport.h"
#include "zarn/transport/zarn_transport_manager.h"
#include "zarn/transport/zarn_unix_transport.h"
#include "zarn/txlog/zarn_transaction_manager.h"
#include "zarn/view/zarn_dynamic_topic_manager.h"
#include "zarn/view/zarn_pagination_manager.h"

namespace zarn {

namespace {

constexpr std::uint64_t nanos_per_second = 1000000000;

}  // namespace

std::int64_t zarn_engine_environment::wallSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::int64_t zarn_engine_environment::nowMicros() { return zarn_iso_timestamp::now(); }

double zarn_engine_environment::monotonicSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void zarn_engine_environment::sleepSeconds(unsigned seconds) {
  timespec remaining{static_cast<time_t>(seconds), 0};
  while (::nanosleep(&remaining, &remaining) != 0) {
  }
}

bool zarn_engine_environment::waitForStep(std::counting_semaphore<>& steps, unsigned seconds) {
  return steps.try_acquire_for(std::chrono::seconds(seconds));
}

void zarn_engine_environment::parkForever() {
  for (;;) sleepSeconds(1);
}

void zarn_engine_environment::exitProcess(int status) {
  std::fflush(nullptr);
  ::_exit(status);
}

void zarn_engine_environment::prepareProcess() {
  zarn_thread_tsd::init();
  bex::zarn_logger::init();
  bex::system::thread::setThreadTerminateFunction(&zarn_event_manager::threadTerminate);
}

void zarn_engine_environment::configInit() { zarn_config::init(); }

void zarn_engine_environment::configStart(const zarn_string& path) {
  zarn_config::start(path, true);
  const auto& customNames = zarn_config_data::global().CustomThreadNames;
  if (customNames._isValid && !customNames._value) zarn_thread_monitor::disableCustomNames();
}

zarn_engine_settings zarn_engine_environment::readSettings() {
  const zarn_config_data& data = zarn_config_data::global();
  if (!data.ProcessName.value.empty()) zarn_global::instance::setProcessName(data.ProcessName.value);
  zarn_engine_settings settings;
  settings.serverName = data.Name.value;
  settings.groupName = data.Group.value;
  settings.environment = data.Environment.value;
  settings.description = data.Description.value;
  settings.config = zarn_config::asString();
  settings.trimmedConfig = zarn_config::asTrimmedString();
  settings.stuckTimeoutSeconds = static_cast<std::uint64_t>(data.StuckInstanceShutdownTimeout.value) / nanos_per_second;
  return settings;
}

void zarn_engine_environment::signalHandlerStart() { zarn_signal_handler::start(); }
void zarn_engine_environment::startStuckThreadMonitoring() { zarn_signal_handler::start_stuck_thread_monitoring(); }

void zarn_engine_environment::validateClientAcks() {
  zarn_client_ack_manager::validate(zarn_transaction_manager::lastCompletedTxId());
}

void zarn_engine_environment::initSocketTransports() {
  zarn_tcp_transport::init();
  zarn_unix_transport::init();
}

bool zarn_engine_environment::validateSowKeys() { return zarn_sow_topic_store_manager::validateSowKeys(); }

void zarn_engine_environment::initComplete() { zarn_global::instance::initComplete(); }

void zarn_engine_environment::recordLastCompletedTxId() {
  zarn_global::instance::setLastCompletedTxId(zarn_transaction_manager::lastCompletedTxId());
}

std::int64_t zarn_engine_environment::maxStoredTimestamp() {
  return std::max(zarn_transaction_manager::maxTimestamp(), zarn_sow_topic_store_manager::transactionLogSync());
}

void zarn_engine_environment::preTimeDriftCheck() { engine_hooks::preTimeDriftCheck(); }
void zarn_engine_environment::postTimeDriftCheck() { engine_hooks::postTimeDriftCheck(); }

void zarn_engine_environment::distributeInitialTxId(std::uint64_t initialTxId) {
  zarn_global::instance::setInitialTxId(initialTxId);
  zarn_transaction_manager::setInitialTxId(initialTxId);
  zarn_message_pipeline::setInitialTxId(initialTxId);
  zarn_message_processor_manager::setInitialTxId(initialTxId);
  zarn_dynamic_topic_manager::setBaseTxId(zarn_message_pipeline::baseTxId());
  zarn_sow_delete_oof_sub_manager::setInitialTxId(initialTxId);
  zarn_global::instance::setMaxTxByteCount(zarn_transaction_manager::maxTxByteCount());
}

void zarn_engine_environment::recoverMessageQueues(std::uint64_t initialTxId) {
  zarn_message_queue_manager::recoverMessageQueues(initialTxId);
}

void zarn_engine_environment::createViews() {
  // STAND-IN: the view creator builds the configured views, conflated and union topics here once their
  // definitions are read.
  zarn_dynamic_topic_manager::startViews();
}

void zarn_engine_environment::startTransports() {
  zarn_transport_manager::startReplicationTransports();
  zarn_transport_manager::startClientTransports();
}

void zarn_engine_environment::enableMinidump() { zarn_thread_monitor::enableMinidump(); }
void zarn_engine_environment::updateTopicMetadata() { zarn_message_processor_manager::updateTopicMetadata(); }
bool zarn_engine_environment::bootstrapInit() { return zarn_bootstrap_manager::init(); }
void zarn_engine_environment::replicationStartBootstrap() { zarn_replication_manager::startBootstrap(); }
void zarn_engine_environment::bootstrapStart() { zarn_bootstrap_manager::start(); }
void zarn_engine_environment::replicationCompleteBootstrap() { zarn_replication_manager::completeBootstrap(); }

void zarn_engine_environment::startReplicationListening() {
  zarn_transport_manager::startReplicationListening();
  zarn_replication_manager::connect();
  zarn_memory_cache_manager::byte_out_buffer_cache::reset();
}

void zarn_engine_environment::openToClients() {
  zarn_external_api_manager::drainCommandQueue();
  zarn_event_manager::startComplete();
  zarn_transport_manager::startClientListening();
}

void zarn_engine_environment::startupComplete() { engine_hooks::startupComplete(); }

void zarn_engine_environment::shutdownInitialized() { engine_hooks::shutdownInitialized(); }

void zarn_engine_environment::logMemoryStatistics() {
  logMallocStatistics();
  bex::allocator_stats::shutdown();
  zarn_memory_cache_manager::logAll();
}

void zarn_engine_environment::initiateShutdown() {
  zarn_global::instance::initiateShutdown();
  zarn_statistics_manager::initiateShutdown();
  zarn_sow_query_manager::close();
}

void zarn_engine_environment::transportsInitiateShutdown(const callback& afterDisconnect) {
  zarn_transport_manager::initiateShutdown(afterDisconnect);
}

void zarn_engine_environment::bootstrapShutdown() { zarn_bootstrap_manager::shutdown(); }

void zarn_engine_environment::pipelineConsumerShutdown(const callback& drained) {
  zarn_message_pipeline::consumerShutdown(drained);
}

void zarn_engine_environment::transportsCompleteShutdown() { zarn_transport_manager::completeShutdown(); }

void zarn_engine_environment::releaseBeforeLogger() {
  zarn_config::terminate();
  zarn_pagination_manager::assertPaginationLeakDetection();
}

void zarn_engine_environment::releaseAfterLogger() {
  bex::zarn_logger::terminate();
  zarn_memory_cache_manager::terminate();
  zarn_thread_tsd::terminate();
}

void zarn_engine_environment::recordExitCode(int code) { zarn_signal_handler::exitCode(code); }
void zarn_engine_environment::writeMinidump() { zarn_signal_handler::writeDumpInternal(); }
void zarn_engine_environment::writeDumpForStuckThread() { zarn_signal_handler::writeDumpForStuckThread(); }
void zarn_engine_environment::requestSignalShutdown() { zarn_signal_handler::shutdownEngine(); }

}  // namespace zarn
