#include "zarn/engine/zarn_engine_module_table.h"

#include "toolkit/logger/zarn_logger.h"
#include "toolkit/util/file_sync.h"
#include "toolkit/util/system/system.h"
#include "zarn/core/zarn_iso_timestamp.h"
#include "zarn/core/zarn_thread_monitor.h"
#include "zarn/crc/zarn_crc64.h"
#include "zarn/engine/zarn_engine_module_manager.h"
#include "zarn/engine/zarn_global.h"
#include "zarn/engine/zarn_on_startup_shutdown_manager.h"
#include "zarn/memory/zarn_memory_cache_manager.h"
#include "zarn/storage/zarn_file_operations.h"

namespace zarn {

namespace {

using name = module_name_type;
using entry_point = zarn_engine_module::entry_point;

struct slots {
  entry_point init = nullptr;
  entry_point start = nullptr;
  entry_point stop = nullptr;
  entry_point shutdown = nullptr;
  entry_point terminate = nullptr;
};

void bind(zarn_engine_module_manager& manager, module_name_type module, slots bound = {}) {
  manager.registerModule(engineModuleName(module), std::move(bound.init), std::move(bound.start), std::move(bound.stop),
                         std::move(bound.shutdown), std::move(bound.terminate));
}

}  // namespace

void registerEngineModuleTable(zarn_engine_module_manager& m) {
  bind(m, name::zarn_ast_engine);
  bind(m, name::zarn_sort_engine);
  bind(m, name::zarn_authid_entitlement_cache);
  bind(m, name::zarn_bookmark_serializer);
  bind(m, name::zarn_bookmark_sub_manager);
  bind(m, name::zarn_client_ack_manager);
  bind(m, name::zarn_client_ref_manager);
  bind(m, name::zarn_client_session_manager);
  bind(m, name::zarn_client_status_manager);
  bind(m, name::zarn_crc, {.init = [] { crc::init(); }});
  bind(m, name::zarn_detached_sub_manager);
  bind(m, name::zarn_event_manager);
  bind(m, name::zarn_global,
       {.init = [] { zarn_global::instance::init(); },
        .start = [] { zarn_global::instance::start(); },
        .stop = [] { zarn_global::instance::stop(); }});
  bind(m, name::zarn_heartbeat_manager);
  bind(m, name::zarn_external_api_manager);
  bind(m, name::zarn_file_operations,
       {.init = &zarn_file_operations::init,
        .start = &zarn_file_operations::start,
        .shutdown = &zarn_file_operations::shutdown,
        .terminate = &zarn_file_operations::terminate});
  bind(m, name::zarn_file_sync,
       {.init = &bex::file_sync::init,
        .start = [] { bex::file_sync::start(); },
        .shutdown = &bex::file_sync::shutdown,
        .terminate = &bex::file_sync::terminate});
  bind(m, name::zarn_http_server);
  bind(m, name::zarn_iso_timestamp, {.init = &zarn_iso_timestamp::init, .terminate = &zarn_iso_timestamp::terminate});
  bind(m, name::zarn_regex_manager);
  bind(m, name::zarn_logger, {.init = &bex::zarn_logger::init, .shutdown = &bex::zarn_logger::shutdown});
  bind(m, name::zarn_memory_cache_manager,
       {.init = &zarn_memory_cache_manager::init, .shutdown = &zarn_memory_cache_manager::shutdown});
  bind(m, name::zarn_message_body_parser);
  bind(m, name::zarn_message_cache);
  bind(m, name::zarn_message_header_parser);
  bind(m, name::zarn_message_pipeline);
  bind(m, name::zarn_message_processor_manager);
  bind(m, name::zarn_message_processing_context);
  bind(m, name::zarn_message_queue_manager);
  bind(m, name::zarn_message_type_manager);
  bind(m, name::zarn_numa);
  bind(m, name::zarn_object_id_manager);
  bind(m, name::zarn_parallel);
  bind(m, name::zarn_protocol_manager);
  bind(m, name::zarn_publish_engine);
  bind(m, name::zarn_conflated_topic_manager);
  bind(m, name::zarn_union_topic_manager);
  bind(m, name::zarn_replication_manager);
  bind(m, name::zarn_sow_expiration_manager);
  bind(m, name::zarn_sow_query_manager);
  bind(m, name::zarn_sowstats_manager);
  bind(m, name::zarn_sow_topic_store_manager);
  bind(m, name::zarn_sow_update_broadcaster);
  bind(m, name::zarn_sow_update_store_manager);
  bind(m, name::zarn_statistics_manager);
  bind(m, name::zarn_subscription_registry);
  bind(m, name::zarn_sub_id_generator);
  bind(m, name::zarn_system, {.init = [] { bex::system::init(); }});
  bind(m, name::zarn_thread_monitor,
       {.init = &zarn_thread_monitor::init,
        .start = &zarn_thread_monitor::start,
        .shutdown = &zarn_thread_monitor::shutdown,
        .terminate = &zarn_thread_monitor::terminate});
  bind(m, name::zarn_topic_manager);
  bind(m, name::zarn_topic_metadata_manager);
  bind(m, name::zarn_transaction_manager);
  bind(m, name::zarn_transport_manager);
  bind(m, name::zarn_tx_completion_manager);
  bind(m, name::zarn_tx_replay_state_manager);
  bind(m, name::zarn_view_manager);
  bind(m, name::zarn_view_creator);
  bind(m, name::zarn_xpath_value_set_traversal);
  bind(m, name::zarn_module_manager);
  bind(m, name::zarn_authenticator);
  bind(m, name::zarn_authentication);
  bind(m, name::zarn_entitlement);
  bind(m, name::zarn_action_manager);
  bind(m, name::zarn_expression_udf_manager);
  bind(m, name::zarn_module_info_map);
  bind(m, name::zarn_on_startup_shutdown_manager,
       {.init = &zarn_on_startup_shutdown_manager::init,
        .start = &zarn_on_startup_shutdown_manager::start,
        .stop = &zarn_on_startup_shutdown_manager::stop});
  bind(m, name::zarn_key_generator_manager);
  bind(m, name::zarn_sow_topic_enrichment);
  bind(m, name::zarn_aggregation_manager);
  bind(m, name::zarn_pagination_manager);
  bind(m, name::zarn_transport_filter_manager);
  bind(m, name::zarn_trace);
  bind(m, name::zarn_diff_merge_manager);
  bind(m, name::zarn_dynamic_topic_manager);
}

}  // namespace zarn
