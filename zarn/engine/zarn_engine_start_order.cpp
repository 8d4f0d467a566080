// The fixed start order, with the clock check that holds start-up while the clock is behind the stores.
#include <cmath>

#include "toolkit/errors/errors.h"
#include "toolkit/logger/zarn_logger.h"
#include "zarn/engine/zarn_engine_module_manager.h"
#include "zarn/engine/zarn_global.h"

namespace zarn {

namespace {

using enum module_name_type;

constexpr double max_waitable_skew_seconds = 60.0;
constexpr std::int64_t micros_per_second = 1000000;
constexpr std::uint64_t nanos_per_second = 1000000000;

}  // namespace

void zarn_engine_module_manager::start() {
  if (!isRunning()) return;
  _environment->recordLastCompletedTxId();
  each(step_kind::start,
       {module_name_type::zarn_global, zarn_thread_monitor, zarn_message_processor_manager, zarn_subscription_registry,
        zarn_sow_update_broadcaster, zarn_sow_topic_store_manager, zarn_sow_query_manager, zarn_ast_engine});
  if (!clockCheck()) return;
  const std::uint64_t initialTxId = static_cast<std::uint64_t>(_environment->wallSeconds()) * nanos_per_second;
  _environment->distributeInitialTxId(initialTxId);
  each(step_kind::start, {zarn_dynamic_topic_manager, zarn_diff_merge_manager});

  // A shutdown may take over while the queues recover; the starter then parks instead of going on.
  releaseLifecycleLock();
  try {
    _environment->recoverMessageQueues(initialTxId);
  } catch (...) {
    if (!tryTakeLifecycleLock()) park();
    throw;
  }
  if (!tryTakeLifecycleLock()) park();
  if (zarn_global::instance::g_isShutdownInitiated.load(std::memory_order_acquire)) return;
  runStartAfterRecovery();
}

void zarn_engine_module_manager::runStartAfterRecovery() {
  each(step_kind::start, {zarn_publish_engine, zarn_client_ref_manager, zarn_transport_filter_manager,
                          zarn_message_queue_manager, zarn_transport_manager, zarn_message_pipeline});
  _environment->createViews();
  each(step_kind::start,
       {zarn_view_manager, zarn_conflated_topic_manager, zarn_union_topic_manager, zarn_aggregation_manager,
        zarn_pagination_manager, zarn_detached_sub_manager, zarn_sow_expiration_manager, zarn_file_operations,
        zarn_file_sync, zarn_tx_completion_manager, zarn_sowstats_manager, zarn_client_status_manager,
        zarn_heartbeat_manager, zarn_bookmark_sub_manager, zarn_client_ack_manager, zarn_client_session_manager,
        zarn_replication_manager, zarn_event_manager});
  // From here a shutdown runs beside the rest of start; the starter parks at its next step.
  releaseLifecycleLock();
  parkIfStopped();
  _environment->startTransports();
  each(step_kind::start, {zarn_numa});
  _environment->enableMinidump();
  each(step_kind::start, {zarn_external_api_manager, zarn_topic_manager});
  _environment->updateTopicMetadata();
  if (_environment->bootstrapInit()) {
    _bootstrapStarted = true;
    each(step_kind::start, {zarn_http_server, zarn_statistics_manager});
    _environment->replicationStartBootstrap();
    _environment->bootstrapStart();
    _environment->replicationCompleteBootstrap();
  }
  parkIfStopped();
  _environment->startReplicationListening();
  each(step_kind::start, {zarn_on_startup_shutdown_manager});
  _environment->openToClients();
  if (!_bootstrapStarted) each(step_kind::start, {zarn_http_server, zarn_statistics_manager});
  start_check();
  _initCompleteTime = _environment->wallSeconds();
  zarn_global::instance::g_startupProgress.store(100);
  bex::zarn_logger::log(bex::errors::E000015(_initCompleteTime - _initStartTime));
  _environment->startupComplete();
  each(step_kind::start, {zarn_module_info_map});
}

bool zarn_engine_module_manager::clockCheck() {
  const std::int64_t maxStored = _environment->maxStoredTimestamp();
  _environment->preTimeDriftCheck();
  const std::int64_t now = _environment->nowMicros();
  if (now < maxStored) {
    const double skew = static_cast<double>(maxStored - now) / static_cast<double>(micros_per_second);
    if (skew > max_waitable_skew_seconds) {
      bex::zarn_logger::log(bex::errors::E000039(skew));
      _environment->postTimeDriftCheck();
      // Returns only when an earlier fatal path owns the exit; then wait like a small skew.
      startupFailure();
    }
    waitForClock(maxStored, skew);
    if (isStopped()) return false;
  }
  _environment->postTimeDriftCheck();
  return true;
}

void zarn_engine_module_manager::waitForClock(std::int64_t maxStored, double skew) {
  auto remaining = static_cast<std::uint64_t>(skew + 1.0);
  while (remaining != 0) {
    bex::zarn_logger::log(bex::errors::E000040(skew, std::uint64_t{1}, remaining));
    const std::int64_t now = _environment->nowMicros();
    remaining = now < maxStored ? static_cast<std::uint64_t>((maxStored - now) / micros_per_second) : 0;
    _environment->sleepSeconds(1);
    if (isStopped()) return;
  }
}

}  // namespace zarn
