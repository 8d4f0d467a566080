// The fixed initialisation order: every component's init, with the configuration read in between.
#include "toolkit/errors/errors.h"
#include "toolkit/logger/zarn_logger.h"
#include "zarn/config/zarn_config.h"
#include "zarn/engine/zarn_engine_module_manager.h"

namespace zarn {

namespace {

using enum module_name_type;

// Clears the configuration's global-initialisation flag however `init` is left.
class global_init_scope {
 public:
  global_init_scope() { zarn_config::g_isGlobalInit = true; }
  ~global_init_scope() { zarn_config::g_isGlobalInit = false; }
  global_init_scope(const global_init_scope&) = delete;
  global_init_scope& operator=(const global_init_scope&) = delete;
};

}  // namespace

void zarn_engine_module_manager::init() {
  std::uint64_t expected = stopped;
  if (!_state.compare_exchange_strong(expected, running, std::memory_order_acq_rel)) return;
  _initStartTime = _environment->wallSeconds();
  global_init_scope scope;
  runInitToConfiguration();
  runInitAfterConfiguration();
}

void zarn_engine_module_manager::runInitToConfiguration() {
  _environment->prepareProcess();
  each(step_kind::init, {zarn_system});
  each(step_kind::init, {zarn_crc, zarn_thread_monitor, zarn_logger, zarn_trace, zarn_regex_manager,
                         zarn_sow_topic_enrichment, zarn_file_operations, zarn_file_sync, zarn_expression_udf_manager});
  _environment->configInit();
  each(step_kind::init, {zarn_module_manager, zarn_authenticator, zarn_authentication, zarn_entitlement,
                         zarn_authid_entitlement_cache, zarn_action_manager, zarn_object_id_manager,
                         zarn_external_api_manager, zarn_iso_timestamp, zarn_key_generator_manager});
  _environment->configStart(_configPath);
  each(step_kind::init, {module_name_type::zarn_global, zarn_numa});
  _environment->signalHandlerStart();
  parkIfStopped();
  _settings = _environment->readSettings();
  _stuckTimeoutSeconds = _settings.stuckTimeoutSeconds;
  _stuckDumpSeconds = _stuckTimeoutSeconds < 60 ? _stuckTimeoutSeconds / 2 : _stuckTimeoutSeconds - 30;
  _environment->startLogger(_settings.config);
  _environment->startStuckThreadMonitoring();
  parkIfStopped();
}

void zarn_engine_module_manager::runInitAfterConfiguration() {
  each(step_kind::init, {zarn_sort_engine});
  each(step_kind::start, {zarn_sort_engine});
  each(step_kind::init, {zarn_parallel});
  each(step_kind::start, {zarn_parallel});
  each(step_kind::init, {zarn_memory_cache_manager, zarn_message_cache, zarn_message_pipeline, zarn_bookmark_serializer,
                         zarn_xpath_value_set_traversal, zarn_sub_id_generator, zarn_client_ref_manager});
  each(step_kind::start, {zarn_module_manager});
  each(step_kind::init,
       {zarn_protocol_manager, zarn_message_type_manager, zarn_message_header_parser, zarn_message_body_parser,
        zarn_topic_manager, zarn_topic_metadata_manager, zarn_subscription_registry, zarn_client_ack_manager,
        zarn_client_session_manager, zarn_transport_filter_manager, zarn_transport_manager});
  each(step_kind::init, {zarn_http_server, zarn_statistics_manager});
  each(step_kind::start, {zarn_authenticator, zarn_authentication, zarn_entitlement, zarn_authid_entitlement_cache,
                          zarn_action_manager, zarn_expression_udf_manager});
  each(step_kind::init, {zarn_tx_completion_manager, zarn_tx_replay_state_manager, zarn_transaction_manager});
  _environment->validateClientAcks();
  each(step_kind::start, {zarn_transaction_manager});
  each(step_kind::init, {zarn_replication_manager});
  each(step_kind::init, {zarn_publish_engine, zarn_sow_expiration_manager, zarn_detached_sub_manager, zarn_view_manager,
                         zarn_conflated_topic_manager, zarn_union_topic_manager, zarn_message_processing_context,
                         zarn_message_processor_manager});
  _environment->initSocketTransports();
  parkIfStopped();
  each(step_kind::init, {zarn_sow_update_broadcaster, zarn_bookmark_sub_manager, zarn_sow_topic_store_manager,
                         zarn_message_queue_manager, zarn_dynamic_topic_manager});
  if (!_environment->validateSowKeys()) {
    if (_fatalOnce.load(std::memory_order_acquire) != 0) return;
    startupFailure();
  }
  parkIfStopped();
  each(step_kind::init,
       {zarn_sow_query_manager, zarn_sow_update_store_manager, zarn_heartbeat_manager, zarn_sowstats_manager,
        zarn_client_status_manager, zarn_event_manager, zarn_on_startup_shutdown_manager, zarn_ast_engine,
        zarn_aggregation_manager, zarn_pagination_manager, zarn_diff_merge_manager});
  init_check();
  _initComplete.store(true, std::memory_order_release);
  _environment->initComplete();
}

}  // namespace zarn
