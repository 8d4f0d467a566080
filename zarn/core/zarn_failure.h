#pragma once

#include <cstdint>

#include "toolkit/util/zarn_string.h"

namespace zarn {

// The failure reasons that failed acknowledgements carry, and their texts.
//
// A reason travels as an unsigned 64-bit code; `asString` turns it into the text that goes into the reason of
// a failed acknowledgement and into log lines. The table is built before `main` and read-only afterwards, so
// any thread may use it.
struct zarn_failure {
  enum code : uint64_t {
    no_failure = 0,
    name_in_use = 1,
    logon_failed = 2,
    logon_required = 3,
    invalid_topic_or_filter = 4,
    invalid_topic = 5,
    invalid_sub_id = 6,
    invalid_bookmark = 7,
    no_topic_or_filter = 8,
    no_topic = 9,
    no_client_name = 10,
    bad_filter = 11,
    bad_sow_key = 12,
    bad_regex_topic = 13,
    regex_topic_not_supported = 14,
    message_type_mismatch = 15,
    sub_id_in_use = 16,
    sow_store_failed = 17,
    parse_error = 18,
    parse_no_break_found = 19,
    parse_format_error = 20,
    parse_tag_error = 21,
    parse_missing_field_separator = 22,
    parse_soap_format_error = 23,
    auth_module_not_initialized = 24,
    auth_failure = 25,
    not_entitled = 26,
    not_supported = 27,
    tx_store_failure = 28,
    duplicate_logon_attempt = 29,
    replication_version_mismatch = 30,
    txn_replay_failed = 31,
    invalid_orderby = 32,
    sow_canceled = 33,
    invalid_options = 34,
    replication_logon_retry = 35,
    replication_group_name_mismatch = 36,
    authentication_disabled = 37,
    unknown_command = 38,
    no_filter_or_bookmark = 39,
    invalid_message_type = 40,
    replication_validation_failed = 41,
    orderby_too_large = 42,
    duplicate = 43,
    key_generator_failed = 44,
    orderby_required = 45,
    record_exists = 46,
    replication_self_connect = 47,
    projection_clause_too_large = 48,
    rejected_by_transport_filter = 49,
    sow_delete_conflicting_options = 50,
    queue_ack_requires_queue_topic = 53,
    client_disconnect = 55,
  };

  // The text of a reason code; "unknown" for codes without a text of their own (51, 52, 54, above 55).
  static const zarn_string& asString(unsigned long code);
};

}  // namespace zarn
