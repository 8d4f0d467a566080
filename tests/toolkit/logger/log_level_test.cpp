#include "toolkit/logger/log_level.h"

#include <gtest/gtest.h>

namespace {

TEST(LogLevelTest, LevelByName) {
  struct Case {
    const char* name;
    std::uint32_t level;
  };
  const Case cases[] = {
      {"developer", 1}, {"trace", 2},  {"stats", 4}, {"debug", 8}, {"info", 8},      {"inform", 8},
      {"warning", 16},  {"error", 32}, {"erro", 32}, {"err", 0},   {"critical", 64}, {"emergency", 128},
      {"none", 0},      {"Trace", 0},  {"Info", 0},  {"", 0},      {"verbose", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(bex::getLogLevel(bex::base::cstring(c.name)), c.level) << c.name;
}

TEST(LogLevelTest, NamesShownInLogLines) {
  struct Case {
    std::uint8_t levelByte;
    const char* name;
  };
  const Case cases[] = {
      {0, "none"},
      {bex::ll_developer, "developer"},
      {bex::ll_trace, "trace"},
      {bex::ll_stats, "stats"},
      {bex::ll_debug, "info"},
      {bex::ll_warning, "warning"},
      {bex::ll_error, "error"},
      {bex::ll_critical, "critical"},
      {bex::ll_emergency, "emergency"},
  };
  for (const auto& c : cases) EXPECT_STREQ(bex::logLevelName(c.levelByte), c.name);
}

}  // namespace
