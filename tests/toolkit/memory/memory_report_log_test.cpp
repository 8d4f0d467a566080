// The memory allocators' reports through the logger: the mapping-failure and statistics messages as
// they are formatted, and the end of the process when an operator declares one of them fatal.

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "toolkit/errors/error_set.h"
#include "toolkit/errors/errors.h"
#include "toolkit/logger/capture_sink.h"
#include "toolkit/logger/zarn_logger.h"
#include "toolkit/memory/mmap.h"
#include "toolkit/util/zarn_string.h"

namespace {

using bex::zarn_logger;

TEST(MemoryReportLog, StatisticsReport) {
  bex::log_capture_sink sink;
  zarn_logger::log(bex::errors::E280006(3UL, 2UL, 7UL, zarn::zarn_string("thread 1: 4096 bytes")));
  EXPECT_EQ(sink.texts(bex::errors::E280006),
            std::vector<std::string>{"ZARN memory malloc/mmap stats requested:\ndetails:\n"
                                     " thread count        = 3\n active thread count = 2\n"
                                     " log count           = 7\nthread 1: 4096 bytes\n"});
}

TEST(MemoryReportLog, AnonymousMappingFailureText) {
  bex::log_capture_sink sink;
  zarn_logger::log(bex::errors::E2C0014(4294967295UL, 0UL, zarn::zarn_string("Cannot allocate memory")));
  EXPECT_EQ(sink.texts(bex::errors::E2C0014),
            std::vector<std::string>{"mmap failed:\n size requested = 4294967295 bytes\n offset         = 0 bytes\n"
                                     " errno          = Cannot allocate memory\n"});
}

TEST(MemoryReportLog, NothingIsFormattedForAFilteredLevel) {
  bex::log_capture_sink sink;
  zarn_logger::setMinimumLevel(bex::ll_critical);
  zarn_logger::log(bex::errors::E280006(1UL, 1UL, 1UL, zarn::zarn_string("")));
  zarn_logger::setLevelMask(0xFFFFFFFFu);
  EXPECT_TRUE(sink.records().empty());
}

// In a child process: declares the file-mapping failure report fatal and makes a file mapping fail.
[[noreturn]] void failFileMappingDeclaredFatal(const char* abortMode) {
  if (abortMode == nullptr) {
    unsetenv("ZARN_ABORT");
  } else {
    setenv("ZARN_ABORT", abortMode, 1);
  }
  zarn_logger::init();
  bex::error_set fatal;
  fatal.insert(bex::errors::E2C0013);
  zarn_logger::setFatalErrors(fatal);
  bex::mmap(zarn::zarn_string("journal.dat"), 4096, PROT_READ, MAP_SHARED, -1, 0);
  std::exit(0);
}

constexpr const char* kReportThenNotice =
    "2C-0013 mmap failed:\n file name      = journal.dat\n.*"
    "00-0041 ZARN encountered a fatal condition and is exiting: error logged is declared fatal\\.\n";

TEST(MemoryReportLogDeathTest, ADeclaredFatalReportEndsTheProcessAsZarnAbortSays) {
  EXPECT_EXIT(failFileMappingDeclaredFatal(nullptr), ::testing::ExitedWithCode(255), kReportThenNotice);
  EXPECT_EXIT(failFileMappingDeclaredFatal("back"), ::testing::ExitedWithCode(255),
              "exiting: error logged is declared fatal\\.\nBACKTRACE:\n");
  EXPECT_EXIT(failFileMappingDeclaredFatal("backtracex"), ::testing::KilledBySignal(SIGABRT), kReportThenNotice);
  EXPECT_EXIT(failFileMappingDeclaredFatal("1"), ::testing::KilledBySignal(SIGABRT), kReportThenNotice);
}

}  // namespace
