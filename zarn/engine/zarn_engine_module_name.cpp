#include "zarn/engine/zarn_engine_module_name.h"

#include <array>

namespace zarn {

namespace {

// Built before main runs and kept to process exit, so the registry and the exit-time orders may key on them.
const std::array<zarn_string, module_name_count> g_names{
    zarn_string("zarn_ast_engine"),
    zarn_string("zarn_sort_engine"),
    zarn_string("zarn_authid_entitlement_cache"),
    zarn_string("zarn_bookmark_serializer"),
    zarn_string("zarn_bookmark_sub_manager"),
    zarn_string("zarn_client_ack_manager"),
    zarn_string("zarn_client_ref_manager"),
    zarn_string("zarn_client_session_manager"),
    zarn_string("zarn_client_status_manager"),
    zarn_string("zarn_conflated_topic_manager"),
    zarn_string("zarn_union_topic_manager"),
    zarn_string("zarn_crc"),
    zarn_string("zarn_detached_sub_manager"),
    zarn_string("zarn_event_manager"),
    zarn_string("zarn_global"),
    zarn_string("zarn_heartbeat_manager"),
    zarn_string("zarn_external_api_manager"),
    zarn_string("zarn_file_operations"),
    zarn_string("zarn_file_sync"),
    zarn_string("zarn_http_server"),
    zarn_string("zarn_iso_timestamp"),
    zarn_string("zarn_key_generator_manager"),
    zarn_string("zarn_logger"),
    zarn_string("zarn_memory_cache_manager"),
    zarn_string("zarn_message_body_parser"),
    zarn_string("zarn_message_cache"),
    zarn_string("zarn_message_header_parser"),
    zarn_string("zarn_message_pipeline"),
    zarn_string("zarn_message_processor_manager"),
    zarn_string("zarn_message_processing_context"),
    zarn_string("zarn_message_queue_manager"),
    zarn_string("zarn_message_type_manager"),
    zarn_string("zarn_numa"),
    zarn_string("zarn_object_id_manager"),
    zarn_string("zarn_parallel"),
    zarn_string("zarn_protocol_manager"),
    zarn_string("zarn_publish_engine"),
    zarn_string("zarn_regex_manager"),
    zarn_string("zarn_replication_manager"),
    zarn_string("zarn_sow_expiration_manager"),
    zarn_string("zarn_sow_query_manager"),
    zarn_string("zarn_sowstats_manager"),
    zarn_string("zarn_sow_topic_store_manager"),
    zarn_string("zarn_sow_update_broadcaster"),
    zarn_string("zarn_sow_update_store_manager"),
    zarn_string("zarn_statistics_manager"),
    zarn_string("zarn_subscription_registry"),
    zarn_string("zarn_sub_id_generator"),
    zarn_string("zarn_system"),
    zarn_string("zarn_thread_monitor"),
    zarn_string("zarn_topic_manager"),
    zarn_string("zarn_topic_metadata_manager"),
    zarn_string("zarn_transaction_manager"),
    zarn_string("zarn_transport_manager"),
    zarn_string("zarn_tx_completion_manager"),
    zarn_string("zarn_tx_replay_state_manager"),
    zarn_string("zarn_view_manager"),
    zarn_string("zarn_view_creator"),
    zarn_string("zarn_xpath_value_set_traversal"),
    zarn_string("zarn_module_manager"),
    zarn_string("zarn_authenticator"),
    zarn_string("zarn_authentication"),
    zarn_string("zarn_entitlement"),
    zarn_string("zarn_action_manager"),
    zarn_string("zarn_expression_udf_manager"),
    zarn_string("zarn_module_info_map"),
    zarn_string("zarn_on_startup_shutdown_manager"),
    zarn_string("zarn_sow_topic_enrichment"),
    zarn_string("zarn_aggregation_manager"),
    zarn_string("zarn_pagination_manager"),
    zarn_string("zarn_transport_filter_manager"),
    zarn_string("zarn_trace"),
    zarn_string("zarn_diff_merge_manager"),
    zarn_string("zarn_dynamic_topic_manager"),
};

const zarn_string g_noName;

}  // namespace

const zarn_string& engineModuleName(module_name_type value) noexcept {
  const auto index = static_cast<std::uint32_t>(value);
  return index < module_name_count ? g_names[index] : g_noName;
}

}  // namespace zarn
