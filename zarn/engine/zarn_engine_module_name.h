#pragma once

#include <cstdint>

#include "toolkit/util/zarn_string.h"

namespace zarn {

// The engine's name for every server component it drives; the value is the row of the name table.
enum class module_name_type : std::uint32_t {
  zarn_ast_engine = 0,
  zarn_sort_engine = 1,
  zarn_authid_entitlement_cache = 2,
  zarn_bookmark_serializer = 3,
  zarn_bookmark_sub_manager = 4,
  zarn_client_ack_manager = 5,
  zarn_client_ref_manager = 6,
  zarn_client_session_manager = 7,
  zarn_client_status_manager = 8,
  zarn_conflated_topic_manager = 9,
  zarn_union_topic_manager = 10,
  zarn_crc = 11,
  zarn_detached_sub_manager = 12,
  zarn_event_manager = 13,
  zarn_global = 14,
  zarn_heartbeat_manager = 15,
  zarn_external_api_manager = 16,
  zarn_file_operations = 17,
  zarn_file_sync = 18,
  zarn_http_server = 19,
  zarn_iso_timestamp = 20,
  zarn_key_generator_manager = 21,
  zarn_logger = 22,
  zarn_memory_cache_manager = 23,
  zarn_message_body_parser = 24,
  zarn_message_cache = 25,
  zarn_message_header_parser = 26,
  zarn_message_pipeline = 27,
  zarn_message_processor_manager = 28,
  zarn_message_processing_context = 29,
  zarn_message_queue_manager = 30,
  zarn_message_type_manager = 31,
  zarn_numa = 32,
  zarn_object_id_manager = 33,
  zarn_parallel = 34,
  zarn_protocol_manager = 35,
  zarn_publish_engine = 36,
  zarn_regex_manager = 37,
  zarn_replication_manager = 38,
  zarn_sow_expiration_manager = 39,
  zarn_sow_query_manager = 40,
  zarn_sowstats_manager = 41,
  zarn_sow_topic_store_manager = 42,
  zarn_sow_update_broadcaster = 43,
  zarn_sow_update_store_manager = 44,
  zarn_statistics_manager = 45,
  zarn_subscription_registry = 46,
  zarn_sub_id_generator = 47,
  zarn_system = 48,
  zarn_thread_monitor = 49,
  zarn_topic_manager = 50,
  zarn_topic_metadata_manager = 51,
  zarn_transaction_manager = 52,
  zarn_transport_manager = 53,
  zarn_tx_completion_manager = 54,
  zarn_tx_replay_state_manager = 55,
  zarn_view_manager = 56,
  zarn_view_creator = 57,
  zarn_xpath_value_set_traversal = 58,
  zarn_module_manager = 59,
  zarn_authenticator = 60,
  zarn_authentication = 61,
  zarn_entitlement = 62,
  zarn_action_manager = 63,
  zarn_expression_udf_manager = 64,
  zarn_module_info_map = 65,
  zarn_on_startup_shutdown_manager = 66,
  zarn_sow_topic_enrichment = 67,
  zarn_aggregation_manager = 68,
  zarn_pagination_manager = 69,
  zarn_transport_filter_manager = 70,
  zarn_trace = 71,
  zarn_diff_merge_manager = 72,
  zarn_dynamic_topic_manager = 73,
};

inline constexpr std::uint32_t module_name_count = 74;

// The name string of `value`; the empty string for a value past the table. Never allocates.
const zarn_string& engineModuleName(module_name_type value) noexcept;

}  // namespace zarn
