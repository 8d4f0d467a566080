#include "zarn/core/zarn_command_type.h"

#include <iterator>

namespace zarn {
namespace {

template <std::size_t N>
constexpr bex::base::cstring literal(const char (&text)[N]) {
  return bex::base::cstring(text, N - 1);
}

constexpr bex::base::cstring g_commandNames[] = {
    literal("subscribe"),
    literal("unsubscribe"),
    literal("publish"),
    literal("sow"),
    literal("heartbeat"),
    literal("logon"),
    literal("start_timer"),
    literal("stop_timer"),
    literal("sow_and_subscribe"),
    literal("delta_publish"),
    literal("create_view"),
    literal("delta_subscribe"),
    literal("sow_and_delta_subscribe"),
    literal("sow_delete"),
    literal("create_replica"),
    literal("group_begin"),
    literal("group_end"),
    literal("oof"),
    literal("ack"),
    literal("flush"),
    literal("disconnect"),
    literal("sow_begin"),
    literal("sow_end"),
    literal("sow_expire"),
    literal("sow_delete_by_data"),
    literal("sow_delete_batch"),
    literal("sow_remap_end"),
    literal("sow_coalesce_end"),
    literal("transfer"),
    literal("unsubscribe_ack"),
    literal("subscribe_pause"),
    literal("subscribe_resume"),
    literal("subscribe_replace"),
    literal("sow_and_subscribe_replace"),
    literal("reap_subscribe"),
    literal("internal_unsubscribe"),
    literal("sow_compact"),
    literal("sow_expire_batch"),
    literal("bookmark_live_cutover"),
    literal("mp_sub_command"),
    literal("sow_pagination_query"),
    literal("sow_history_prune"),
    literal("tx_closure_flush"),
    literal("sow_topic_destroy"),
    literal("sow_and_subscribe_aggregation_query_replace"),
    literal("sow_and_subscribe_pagination_query_replace"),
    literal("sow_and_subscribe_aggregation_sub_replace"),
    literal("execute_aggregation_sub_replace"),
    literal("bootstrap"),
    literal("bootstrap_ack"),
    literal("bootstrap_sow"),
    literal("bootstrap_sow_ack"),
    literal("bootstrap_complete"),
    literal("bootstrap_complete_ack"),
    literal("routing"),
    literal("bootstrap_client_acks"),
    literal("pipeline_rendezvous"),
    literal("message_processor_shutdown"),
    literal("shutdown"),
};

static_assert(std::size(g_commandNames) == zarn_ct_unknown);

constexpr bex::base::cstring g_unknownCommandName = literal("unknown");

}  // namespace

const bex::base::cstring& getCommandType(zarn_command_type type) {
  const auto index = static_cast<uint32_t>(type);
  return index < std::size(g_commandNames) ? g_commandNames[index] : g_unknownCommandName;
}

namespace _zarn_command_detail {
namespace {

// Names beginning with "s": the start_timer/stop_timer, subscribe and sow families.
zarn_command_type decodeS(const char* name, unsigned long length) {
  switch (name[1]) {
    case 't':
      return name[2] == 'a' ? zarn_ct_start_timer : zarn_ct_stop_timer;
    case 'u':
      return zarn_ct_subscribe;
    case 'o':
      break;
    default:
      return zarn_ct_unknown;
  }
  switch (length) {
    case 3:
      return zarn_ct_sow;
    case 7:
      return zarn_ct_sow_end;
    case 9:
      return zarn_ct_sow_begin;
    case 10:
      if (name[4] == 'd') return zarn_ct_sow_delete;
      if (name[4] == 'e') return zarn_ct_sow_expire;
      return zarn_ct_unknown;
    case 13:
      return zarn_ct_sow_remap_end;
    case 16:
      return zarn_ct_sow_coalesce_end;
    case 17:
      return zarn_ct_sow_and_subscribe;
    case 23:
      return zarn_ct_sow_and_delta_subscribe;
    default:
      return zarn_ct_unknown;
  }
}

}  // namespace

zarn_command_type _getCommandType(const char* name, unsigned long length) {
  if (length <= 2) return zarn_ct_unknown;
  switch (name[0]) {
    case 'a':
      return length == 3 ? zarn_ct_ack : zarn_ct_unknown;
    case 'c':
      if (length == 11) return zarn_ct_create_view;
      if (length == 14) return zarn_ct_create_replica;
      return zarn_ct_unknown;
    case 'd':
      if (length == 13) return zarn_ct_delta_publish;
      if (length == 15) return zarn_ct_delta_subscribe;
      return zarn_ct_unknown;
    case 'f':
      return length == 5 ? zarn_ct_flush : zarn_ct_unknown;
    case 'g':
      if (name[1] != 'r') return zarn_ct_unknown;
      if (length == 11) return zarn_ct_group_begin;
      if (length == 9) return zarn_ct_group_end;
      return zarn_ct_unknown;
    case 'h':
      return zarn_ct_heartbeat;
    case 'l':
      return zarn_ct_logon;
    case 'p':
      return zarn_ct_publish;
    case 'r':
      return zarn_ct_routing;
    case 'u':
      return zarn_ct_unsubscribe;
    case 's':
      return decodeS(name, length);
    default:
      return zarn_ct_unknown;
  }
}

}  // namespace _zarn_command_detail

}  // namespace zarn
