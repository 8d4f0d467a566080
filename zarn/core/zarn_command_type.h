#pragma once

#include <cstdint>

#include "toolkit/util/base/cstring.h"

namespace zarn {

// The command types of messages inside the server. Values 0 to 58 are commands; `zarn_ct_unknown` marks a
// command name that was not recognised. The module interface exposes some of these under the same numbers.
enum zarn_command_type : int32_t {
  zarn_ct_subscribe = 0,
  zarn_ct_unsubscribe = 1,
  zarn_ct_publish = 2,
  zarn_ct_sow = 3,
  zarn_ct_heartbeat = 4,
  zarn_ct_logon = 5,
  zarn_ct_start_timer = 6,
  zarn_ct_stop_timer = 7,
  zarn_ct_sow_and_subscribe = 8,
  zarn_ct_delta_publish = 9,
  zarn_ct_create_view = 10,
  zarn_ct_delta_subscribe = 11,
  zarn_ct_sow_and_delta_subscribe = 12,
  zarn_ct_sow_delete = 13,
  zarn_ct_create_replica = 14,
  zarn_ct_group_begin = 15,
  zarn_ct_group_end = 16,
  zarn_ct_oof = 17,
  zarn_ct_ack = 18,
  zarn_ct_flush = 19,
  zarn_ct_disconnect = 20,
  zarn_ct_sow_begin = 21,
  zarn_ct_sow_end = 22,
  zarn_ct_sow_expire = 23,
  zarn_ct_sow_delete_by_data = 24,
  zarn_ct_sow_delete_batch = 25,
  zarn_ct_sow_remap_end = 26,
  zarn_ct_sow_coalesce_end = 27,
  zarn_ct_transfer = 28,
  zarn_ct_unsubscribe_ack = 29,
  zarn_ct_subscribe_pause = 30,
  zarn_ct_subscribe_resume = 31,
  zarn_ct_subscribe_replace = 32,
  zarn_ct_sow_and_subscribe_replace = 33,
  zarn_ct_reap_subscribe = 34,
  zarn_ct_internal_unsubscribe = 35,
  zarn_ct_sow_compact = 36,
  zarn_ct_sow_expire_batch = 37,
  zarn_ct_bookmark_live_cutover = 38,
  zarn_ct_mp_sub_command = 39,
  zarn_ct_sow_pagination_query = 40,
  zarn_ct_sow_history_prune = 41,
  zarn_ct_tx_closure_flush = 42,
  zarn_ct_sow_topic_destroy = 43,
  zarn_ct_sow_and_subscribe_aggregation_query_replace = 44,
  zarn_ct_sow_and_subscribe_pagination_query_replace = 45,
  zarn_ct_sow_and_subscribe_aggregation_sub_replace = 46,
  zarn_ct_execute_aggregation_sub_replace = 47,
  zarn_ct_bootstrap = 48,
  zarn_ct_bootstrap_ack = 49,
  zarn_ct_bootstrap_sow = 50,
  zarn_ct_bootstrap_sow_ack = 51,
  zarn_ct_bootstrap_complete = 52,
  zarn_ct_bootstrap_complete_ack = 53,
  zarn_ct_routing = 54,
  zarn_ct_bootstrap_client_acks = 55,
  zarn_ct_pipeline_rendezvous = 56,
  zarn_ct_message_processor_shutdown = 57,
  zarn_ct_shutdown = 58,
  zarn_ct_unknown = 59,
};

// The name of a command type; "unknown" for 59 and every value outside the table. The view refers to static
// text and stays valid for the life of the process.
const bex::base::cstring& getCommandType(zarn_command_type type);

namespace _zarn_command_detail {

// Decodes the command name of an incoming header. Deliberately loose and fast: it decides by the length and
// by at most three of the first five characters, so every listed name decodes exactly, while a misspelt name
// that keeps the deciding letters decodes as that command ("pub" is publish). Names of two characters or
// fewer, names with another first letter, and the internal command names give `zarn_ct_unknown`. Case-sensitive.
zarn_command_type _getCommandType(const char* name, unsigned long length);

}  // namespace _zarn_command_detail

}  // namespace zarn
