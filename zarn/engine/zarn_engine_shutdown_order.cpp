// The fixed shutdown and release orders.
#include <cstdio>

#include "toolkit/errors/errors.h"
#include "toolkit/logger/zarn_logger.h"
#include "zarn/engine/zarn_engine_module_manager.h"
#include "zarn/engine/zarn_global.h"

namespace zarn {

namespace {

using enum module_name_type;

}  // namespace

void zarn_engine_module_manager::shutdown() { shutdown(false); }

void zarn_engine_module_manager::shutdown(bool forced) {
  if (!forced && !isRunning()) return;
  if (!claimOnce(_shutdownOnce)) return;
  _state.store(stopped, std::memory_order_release);
  _environment->shutdownInitialized();
  takeLifecycleLock();
  each(step_kind::stop, {zarn_on_startup_shutdown_manager});
  _environment->logMemoryStatistics();
  _phase.store(2, std::memory_order_release);
  _environment->initiateShutdown();
  runShutdownSteps();
  _phase.store(3, std::memory_order_release);
  zarn_global::instance::g_shutdownProgress.store(100);
  terminate();
}

void zarn_engine_module_manager::executeStep(const zarn_string& name, step_kind kind,
                                             const std::function<void()>& call) {
  zarn_engine_module* module = lookup(name, kind);
  if (module == nullptr) return;
  markStep(name);
  markProgress();
  call();
  markProgress();
  updateStatus();
}

void zarn_engine_module_manager::runShutdownSteps() {
  each(step_kind::stop, {zarn_external_api_manager, zarn_replication_manager, zarn_message_queue_manager,
                         zarn_view_manager, zarn_conflated_topic_manager, zarn_union_topic_manager});
  executeStep(engineModuleName(zarn_transport_manager), step_kind::execute, [this] {
    _environment->transportsInitiateShutdown([this] { each(step_kind::stop, {zarn_diff_merge_manager}); });
  });
  if (_bootstrapStarted) _environment->bootstrapShutdown();
  executeStep(engineModuleName(zarn_message_pipeline), step_kind::execute, [this] {
    _environment->pipelineConsumerShutdown([this] { each(step_kind::shutdown, {zarn_diff_merge_manager}); });
  });
  each(step_kind::stop, {zarn_client_session_manager, zarn_message_processor_manager});
  const zarn_string& transports = engineModuleName(zarn_transport_manager);
  executeStep(transports, step_kind::shutdown, [this, &transports] {
    _environment->transportsCompleteShutdown();
    callStopperFunction(_modules.find(transports)->second, step_kind::shutdown);
  });
  each(step_kind::stop, {zarn_transport_filter_manager});
  each(step_kind::shutdown, {zarn_transport_filter_manager, zarn_sow_expiration_manager, zarn_dynamic_topic_manager});
  each(step_kind::stop, {zarn_sow_topic_store_manager, zarn_sow_update_broadcaster, module_name_type::zarn_global,
                         zarn_action_manager, zarn_expression_udf_manager, zarn_sow_query_manager, zarn_publish_engine,
                         zarn_message_pipeline, zarn_bookmark_sub_manager, zarn_detached_sub_manager});
  each(step_kind::shutdown,
       {zarn_client_status_manager, zarn_heartbeat_manager, zarn_sowstats_manager, zarn_view_creator,
        zarn_conflated_topic_manager, zarn_union_topic_manager, zarn_view_manager, zarn_detached_sub_manager,
        zarn_aggregation_manager, zarn_pagination_manager});
  each(step_kind::stop, {zarn_client_session_manager, zarn_key_generator_manager});
  each(step_kind::shutdown, {zarn_message_processing_context,
                             zarn_subscription_registry,
                             zarn_client_ref_manager,
                             zarn_event_manager,
                             zarn_message_processor_manager,
                             zarn_http_server,
                             zarn_statistics_manager,
                             zarn_sow_topic_store_manager,
                             zarn_sow_update_broadcaster,
                             zarn_sow_query_manager,
                             zarn_sow_update_store_manager,
                             zarn_publish_engine,
                             zarn_sow_topic_enrichment,
                             zarn_regex_manager,
                             zarn_topic_metadata_manager,
                             zarn_topic_manager,
                             zarn_message_pipeline,
                             zarn_file_sync,
                             zarn_replication_manager,
                             zarn_client_session_manager,
                             zarn_client_ack_manager,
                             zarn_bookmark_sub_manager,
                             zarn_message_queue_manager,
                             zarn_external_api_manager,
                             zarn_key_generator_manager,
                             zarn_transport_manager,
                             zarn_transaction_manager,
                             zarn_tx_completion_manager,
                             zarn_file_operations,
                             zarn_memory_cache_manager,
                             zarn_thread_monitor,
                             zarn_numa,
                             zarn_sub_id_generator,
                             zarn_message_body_parser,
                             zarn_message_header_parser,
                             zarn_crc,
                             zarn_system,
                             module_name_type::zarn_global,
                             zarn_authid_entitlement_cache,
                             zarn_action_manager,
                             zarn_expression_udf_manager,
                             zarn_authenticator,
                             zarn_authentication,
                             zarn_entitlement,
                             zarn_message_type_manager,
                             zarn_protocol_manager,
                             zarn_module_manager,
                             zarn_ast_engine,
                             zarn_parallel,
                             zarn_sort_engine,
                             zarn_message_cache});
}

void zarn_engine_module_manager::terminate() {
  // Set however the release ends, so that a waiting exit does not wait for ever.
  struct mark_terminated {
    std::atomic<bool>& flag;
    ~mark_terminated() { flag.store(true, std::memory_order_release); }
  } mark{_terminated};
  if (_modules.empty()) {
    std::fputs("Warning: Extremely fast shutdown requested before initialization.\n", stderr);
    return;
  }
  each(step_kind::terminate, {zarn_subscription_registry,
                              zarn_client_ref_manager,
                              zarn_transport_manager,
                              zarn_transport_filter_manager,
                              zarn_event_manager,
                              zarn_client_status_manager,
                              zarn_heartbeat_manager,
                              zarn_file_sync,
                              zarn_http_server,
                              zarn_regex_manager,
                              zarn_message_body_parser,
                              zarn_message_header_parser,
                              zarn_message_processor_manager,
                              zarn_publish_engine,
                              zarn_conflated_topic_manager,
                              zarn_union_topic_manager,
                              zarn_sow_expiration_manager,
                              zarn_sow_query_manager,
                              zarn_sow_update_store_manager,
                              zarn_sowstats_manager,
                              zarn_dynamic_topic_manager,
                              zarn_sow_topic_store_manager,
                              zarn_sow_update_broadcaster,
                              zarn_statistics_manager,
                              zarn_sub_id_generator,
                              zarn_topic_metadata_manager,
                              zarn_topic_manager,
                              zarn_view_manager,
                              zarn_detached_sub_manager,
                              zarn_client_session_manager,
                              zarn_bookmark_sub_manager,
                              zarn_message_queue_manager,
                              zarn_key_generator_manager,
                              zarn_replication_manager,
                              zarn_transaction_manager,
                              zarn_client_ack_manager,
                              zarn_tx_completion_manager,
                              zarn_tx_replay_state_manager,
                              zarn_message_processing_context,
                              zarn_message_pipeline,
                              zarn_diff_merge_manager,
                              zarn_message_type_manager,
                              zarn_protocol_manager,
                              zarn_aggregation_manager,
                              zarn_pagination_manager,
                              zarn_file_operations,
                              zarn_thread_monitor,
                              zarn_numa,
                              zarn_crc,
                              zarn_system,
                              module_name_type::zarn_global,
                              zarn_object_id_manager,
                              zarn_expression_udf_manager,
                              zarn_message_cache,
                              zarn_bookmark_serializer,
                              zarn_iso_timestamp,
                              zarn_external_api_manager,
                              zarn_sort_engine,
                              zarn_parallel,
                              zarn_authid_entitlement_cache,
                              zarn_authenticator,
                              zarn_authentication,
                              zarn_entitlement,
                              zarn_sow_topic_enrichment,
                              zarn_xpath_value_set_traversal,
                              zarn_action_manager,
                              zarn_module_manager,
                              zarn_trace,
                              zarn_topic_manager,
                              zarn_ast_engine});
  logUnrunSteps();
  _environment->releaseBeforeLogger();
  each(step_kind::shutdown, {zarn_logger});
  _environment->releaseAfterLogger();
}

void zarn_engine_module_manager::logUnrunSteps() {
  const zarn_string& logger = engineModuleName(zarn_logger);
  for (const auto& [name, module] : _modules) {
    if (name == logger || (module.flags & zarn_engine_module::init_ran) == 0) continue;
    if (module.stop && (module.flags & zarn_engine_module::stop_ran) == 0) {
      bex::zarn_logger::log(bex::errors::EFF0009(name));
    }
    if (module.shutdown && (module.flags & zarn_engine_module::shutdown_ran) == 0) {
      bex::zarn_logger::log(bex::errors::EFF0010(name));
    }
    if (module.terminate && (module.flags & zarn_engine_module::terminate_ran) == 0) {
      bex::zarn_logger::log(bex::errors::EFF0011(name));
    }
  }
}

}  // namespace zarn
