#include "zarn/core/zarn_failure.h"

#include <gtest/gtest.h>

#include <climits>
#include <iterator>
#include <string>

namespace {

using zarn::zarn_failure;

std::string text(unsigned long code) {
  const zarn::zarn_string& s = zarn_failure::asString(code);
  return std::string(s.data(), s.size());
}

TEST(zarn_failure, every_code_has_its_text) {
  const char* const expected[] = {
      "no failure",                                                                                 // 0
      "name in use",                                                                                // 1
      "logon failed",                                                                               // 2
      "logon required",                                                                             // 3
      "invalid topic or filter",                                                                    // 4
      "invalid topic",                                                                              // 5
      "invalid subId",                                                                              // 6
      "invalid bookmark",                                                                           // 7
      "no topic or filter",                                                                         // 8
      "no topic",                                                                                   // 9
      "no client name",                                                                             // 10
      "bad filter",                                                                                 // 11
      "bad sow key",                                                                                // 12
      "bad regex topic",                                                                            // 13
      "regex topic not supported",                                                                  // 14
      "message type mismatch",                                                                      // 15
      "subid in use",                                                                               // 16
      "sow store failed",                                                                           // 17
      "parse error",                                                                                // 18
      "parse no break found",                                                                       // 19
      "parse format error",                                                                         // 20
      "parse tag error",                                                                            // 21
      "parse missing field separator",                                                              // 22
      "parse soap format error",                                                                    // 23
      "auth module not initialized",                                                                // 24
      "auth failure",                                                                               // 25
      "not entitled",                                                                               // 26
      "not supported",                                                                              // 27
      "tx store failure",                                                                           // 28
      "duplicate logon attempt",                                                                    // 29
      "replication version mismatch",                                                               // 30
      "txn replay failed",                                                                          // 31
      "invalid orderby",                                                                            // 32
      "sow canceled",                                                                               // 33
      "invalid options",                                                                            // 34
      "replication logon retry",                                                                    // 35
      "replication group name mismatch",                                                            // 36
      "authentication disabled",                                                                    // 37
      "unknown command",                                                                            // 38
      "no filter or bookmark",                                                                      // 39
      "invalid message type",                                                                       // 40
      "replication validation failed",                                                              // 41
      "orderby too large",                                                                          // 42
      "duplicate",                                                                                  // 43
      "key generator failed",                                                                       // 44
      "orderby required",                                                                           // 45
      "record exists",                                                                              // 46
      "replication self connect",                                                                   // 47
      "projection clause too large",                                                                // 48
      "rejected by transport filter",                                                               // 49
      "sow_delete command only supports one of: filter, sow_keys, bookmark, or data",               // 50
      "unknown",                                                                                    // 51
      "unknown",                                                                                    // 52
      "queue message acknowledgement (sow_delete_by_bookmark) is only supported for queue topics",  // 53
      "unknown",                                                                                    // 54
      "client disconnect",                                                                          // 55
  };
  for (unsigned long code = 0; code < std::size(expected); ++code) {
    EXPECT_EQ(text(code), expected[code]) << "code " << code;
  }
}

TEST(zarn_failure, codes_without_text_read_unknown) {
  for (unsigned long code : {51ul, 52ul, 54ul, 56ul, 1000ul, ULONG_MAX}) {
    EXPECT_EQ(text(code), "unknown") << "code " << code;
  }
}

TEST(zarn_failure, named_codes_match_their_texts) {
  EXPECT_EQ(text(zarn_failure::no_failure), "no failure");
  EXPECT_EQ(text(zarn_failure::duplicate), "duplicate");
  EXPECT_EQ(text(zarn_failure::sow_delete_conflicting_options),
            "sow_delete command only supports one of: filter, sow_keys, bookmark, or data");
  EXPECT_EQ(text(zarn_failure::queue_ack_requires_queue_topic),
            "queue message acknowledgement (sow_delete_by_bookmark) is only supported for queue topics");
  EXPECT_EQ(text(zarn_failure::client_disconnect), "client disconnect");
}

}  // namespace
