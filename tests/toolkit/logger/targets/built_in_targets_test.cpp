#include "toolkit/logger/targets/built_in_targets.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "tests/toolkit/logger/targets/target_test_support.h"

namespace {

using bex::built_in_target_factories;

// Each Protocol builds its kind of target, which describes itself in exactly one kind of record.
TEST(BuiltInTargetsTest, EachProtocolBuildsItsKind) {
  struct kind_case {
    const char* protocol;
    const char* record;
    int consoleTarget;
  };
  const kind_case kinds[] = {
      {"file", "file", 0},      {"gzip", "file", 0},     {"stdout", "console", 0},
      {"stderr", "console", 1}, {"syslog", "syslog", 0},
  };
  ASSERT_EQ(std::size(built_in_target_factories), std::size(kinds));
  for (std::size_t i = 0; i < std::size(kinds); ++i) {
    const kind_case& kind = kinds[i];
    EXPECT_STREQ(built_in_target_factories[i].protocol, kind.protocol);
    bex::target_settings settings = bex::test::settingsOf({{"Protocol", kind.protocol}, {"Level", "info"}});
    auto target = built_in_target_factories[i].factory(settings);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->levelMask(), 0xFFFFFFF8u) << kind.protocol;

    bex::file_logging_info file;
    bex::console_logging_info console;
    bex::syslog_logging_info syslog;
    const bool isFile = target->getFileLoggerInfo(file);
    const bool isConsole = target->getConsoleLoggerInfo(console);
    const bool isSyslog = target->getSyslogLoggerInfo(syslog);
    EXPECT_EQ(isFile, std::string(kind.record) == "file") << kind.protocol;
    EXPECT_EQ(isConsole, std::string(kind.record) == "console") << kind.protocol;
    EXPECT_EQ(isSyslog, std::string(kind.record) == "syslog") << kind.protocol;
    if (isConsole) {
      EXPECT_EQ(console.target, kind.consoleTarget) << kind.protocol;
    }
  }
}

}  // namespace
