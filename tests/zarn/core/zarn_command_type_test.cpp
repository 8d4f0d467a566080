#include "zarn/core/zarn_command_type.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using zarn::zarn_command_type;
using zarn::_zarn_command_detail::_getCommandType;

std::string name(int32_t type) {
  const bex::base::cstring& s = zarn::getCommandType(static_cast<zarn_command_type>(type));
  return std::string(s.data(), s.size());
}

zarn_command_type decode(const std::string& text) { return _getCommandType(text.data(), text.size()); }

struct command_case {
  int32_t value;
  const char* name;
  int32_t decodesTo;  // what the loose decoder makes of the name
};

// Every command, its name, and where the name leads when it comes back over the wire. The decoder does not
// compare whole names, so some internal names land on another command; this table pins that behaviour.
TEST(zarn_command_type, names_and_their_decoding) {
  const std::vector<command_case> cases = {
      {0, "subscribe", 0},
      {1, "unsubscribe", 1},
      {2, "publish", 2},
      {3, "sow", 3},
      {4, "heartbeat", 4},
      {5, "logon", 5},
      {6, "start_timer", 6},
      {7, "stop_timer", 7},
      {8, "sow_and_subscribe", 8},
      {9, "delta_publish", 9},
      {10, "create_view", 10},
      {11, "delta_subscribe", 11},
      {12, "sow_and_delta_subscribe", 12},
      {13, "sow_delete", 13},
      {14, "create_replica", 14},
      {15, "group_begin", 15},
      {16, "group_end", 16},
      {17, "oof", 59},
      {18, "ack", 18},
      {19, "flush", 19},
      {20, "disconnect", 59},
      {21, "sow_begin", 21},
      {22, "sow_end", 22},
      {23, "sow_expire", 23},
      {24, "sow_delete_by_data", 59},
      {25, "sow_delete_batch", 27},
      {26, "sow_remap_end", 26},
      {27, "sow_coalesce_end", 27},
      {28, "transfer", 59},
      {29, "unsubscribe_ack", 1},
      {30, "subscribe_pause", 0},
      {31, "subscribe_resume", 0},
      {32, "subscribe_replace", 0},
      {33, "sow_and_subscribe_replace", 59},
      {34, "reap_subscribe", 54},
      {35, "internal_unsubscribe", 59},
      {36, "sow_compact", 59},
      {37, "sow_expire_batch", 27},
      {38, "bookmark_live_cutover", 59},
      {39, "mp_sub_command", 59},
      {40, "sow_pagination_query", 59},
      {41, "sow_history_prune", 8},
      {42, "tx_closure_flush", 59},
      {43, "sow_topic_destroy", 8},
      {44, "sow_and_subscribe_aggregation_query_replace", 59},
      {45, "sow_and_subscribe_pagination_query_replace", 59},
      {46, "sow_and_subscribe_aggregation_sub_replace", 59},
      {47, "execute_aggregation_sub_replace", 59},
      {48, "bootstrap", 59},
      {49, "bootstrap_ack", 59},
      {50, "bootstrap_sow", 59},
      {51, "bootstrap_sow_ack", 59},
      {52, "bootstrap_complete", 59},
      {53, "bootstrap_complete_ack", 59},
      {54, "routing", 54},
      {55, "bootstrap_client_acks", 59},
      {56, "pipeline_rendezvous", 2},
      {57, "message_processor_shutdown", 59},
      {58, "shutdown", 59},
  };
  ASSERT_EQ(cases.size(), 59u);
  for (const auto& c : cases) {
    EXPECT_EQ(name(c.value), c.name) << "value " << c.value;
    EXPECT_EQ(decode(c.name), c.decodesTo) << "name " << c.name;
  }
}

TEST(zarn_command_type, values_outside_the_table_read_unknown) {
  for (int32_t value : {59, 63, 1000, -1}) {
    EXPECT_EQ(name(value), "unknown") << "value " << value;
  }
}

struct decode_case {
  const char* text;
  int32_t expected;
};

// Loose decoding of names that are not in the table.
TEST(zarn_command_type, decodes_by_length_and_leading_characters) {
  const std::vector<decode_case> cases = {
      {"", 59},
      {"p", 59},
      {"px", 59},
      {"pxy", 2},
      {"pub", 2},
      {"hello", 4},
      {"lxx", 5},
      {"r12", 54},
      {"uuu", 1},
      {"oof", 59},
      {"abc", 18},
      {"ackk", 59},
      {"fxxxx", 19},
      {"flushed", 59},
      {"cxxxxxxxxxx", 10},
      {"cxxxxxxxxxxxxx", 14},
      {"create", 59},
      {"dxxxxxxxxxxxx", 9},
      {"delta", 59},
      {"grxxxxxxxxx", 15},
      {"grxxxxxxx", 16},
      {"gxxxxxxxxxx", 59},
      {"sta", 6},
      {"stx", 7},
      {"sux", 0},
      {"sxx", 59},
      {"sow", 3},
      {"sowxxxxxxx", 59},
      {"sowxdxxxxx", 13},
      {"sowxexxxxx", 23},
      {"sowxxxx", 22},
      {"sowxxxxxx", 21},
      {"sowx", 59},
      {"Publish", 59},
      {"Sow", 59},
      {"xyz", 59},
      {"disconnect", 59},
      {"shutdown", 59},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode(c.text), c.expected) << "name '" << c.text << "'";
  }
}

TEST(zarn_command_type, decoding_reads_only_the_given_length) {
  const char* text = "sow_delete";
  EXPECT_EQ(_getCommandType(text, 3), zarn::zarn_ct_sow);
  EXPECT_EQ(_getCommandType(text, std::strlen(text)), zarn::zarn_ct_sow_delete);
}

}  // namespace
