#include "zarn/core/zarn_assert.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "toolkit/logger/zarn_logger.h"

namespace {

// A file path unique to this test program.
std::string reportPath() { return ::testing::TempDir() + "zarn_assert_report_" + std::to_string(::getpid()) + ".txt"; }

std::string contents(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

[[noreturn]] void failWithReport(const char* path) {
  if (path == nullptr) {
    unsetenv("ZARN_ASSERT_PATH");
  } else {
    setenv("ZARN_ASSERT_PATH", path, 1);
  }
  bex::zarn_logger::init();
  zarn::zarn_assert("queue.empty()", "zarn/pipeline/stage.cpp", 42);
}

TEST(ZarnAssertDeathTest, ReportsToStandardErrorAndTheLogThenAborts) {
  EXPECT_EXIT(failWithReport(nullptr), ::testing::KilledBySignal(SIGABRT),
              "^ZARN Assertion 'queue.empty\\(\\)' failed, file 'zarn/pipeline/stage.cpp' line '42'\\.\n"
              ".* critical: 00-0056 Assertion failed:\n expression = queue.empty\\(\\)\n"
              " file       = zarn/pipeline/stage.cpp\n line       = 42\n"
              ".* critical: 00-0061 Assertion failed:\n ZARN Assertion Backtrace\nBACKTRACE:\n");
}

TEST(ZarnAssertDeathTest, WritesExactlyOneLineToTheReportFile) {
  const std::string path = reportPath();
  {
    std::ofstream old(path);
    old << "an older report\nwith two lines\n";
  }
  EXPECT_EXIT(failWithReport(path.c_str()), ::testing::KilledBySignal(SIGABRT), "ZARN Assertion");
  EXPECT_EQ(contents(path), "ZARN Assertion 'queue.empty()' failed, file 'zarn/pipeline/stage.cpp' line '42'.\n");
  std::remove(path.c_str());
}

TEST(ZarnAssertDeathTest, UnwritableReportFileIsSkipped) {
  const std::string path = ::testing::TempDir() + "missing_directory_for_zarn_assert/report.txt";
  EXPECT_EXIT(failWithReport(path.c_str()), ::testing::KilledBySignal(SIGABRT),
              "^ZARN Assertion 'queue.empty\\(\\)' failed.*00-0056.*00-0061");
}

TEST(ZarnAssertDeathTest, WithoutALoggerStandardErrorStillCarriesIt) {
  EXPECT_EXIT(
      {
        unsetenv("ZARN_ASSERT_PATH");
        bex::zarn_logger::terminate();
        zarn::zarn_assert("ready", "start.cpp", 7);
      },
      ::testing::KilledBySignal(SIGABRT), "^ZARN Assertion 'ready' failed, file 'start.cpp' line '7'\\.\n$");
}

TEST(ZarnAssertDeathTest, MacroReportsTheConditionText) {
  const int count = 3;
  ZARN_ASSERT(count == 3);  // holds: nothing happens
  EXPECT_EXIT(
      {
        unsetenv("ZARN_ASSERT_PATH");
        ZARN_ASSERT(count > 5);
      },
      ::testing::KilledBySignal(SIGABRT), "^ZARN Assertion 'count > 5' failed, file '.*zarn_assert_test\\.cpp' line");
}

}  // namespace
