#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "tests/toolkit/logger/targets/target_test_support.h"
#include "toolkit/errors/error_set.h"
#include "toolkit/errors/errors.h"
#include "toolkit/logger/fatal_exit.h"
#include "toolkit/logger/targets/log_target.h"
#include "toolkit/logger/zarn_logger.h"
#include "toolkit/util/system/abort.h"
#include "toolkit/util/zarn_string.h"

namespace {

using bex::zarn_logger;
using bex::_zarn_logger_detail::abort_mode;

// Each death test's statement runs in a child process, which sets
// ZARN_ABORT and the logger up for itself.
void setAbortMode(const char* value) {
  if (value == nullptr) {
    unsetenv("ZARN_ABORT");
  } else {
    setenv("ZARN_ABORT", value, 1);
  }
}

// A statement that exits normally when the fatal path did not end the process.
[[noreturn]] void logFatal(const char* abortMode) {
  setAbortMode(abortMode);
  zarn_logger::init();
  bex::error_set fatal;
  fatal.insert(bex::errors::E300004);
  zarn_logger::setFatalErrors(fatal);
  zarn_logger::log(bex::errors::E300004("declared fatal"));
  std::exit(0);
}

// A logger writing to standard error through its logging thread, with 30-0004
// declared fatal by the target.
void startWithFatalTarget() {
  zarn_logger::init();
  bex::target_settings settings =
      bex::test::settingsOf({{"Protocol", "stderr"}, {"Level", "info"}, {"FatalErrors", "30-0004"}});
  zarn_logger::addTarget(settings);
  zarn_logger::start();
}

[[noreturn]] void logFatalWhileRunning(const char* abortMode) {
  setAbortMode(abortMode);
  startWithFatalTarget();
  zarn_logger::log(bex::errors::E240005("before", 1));
  zarn_logger::log(bex::errors::E300004("declared fatal"));
  std::exit(0);
}

// A target that gives up on its first line, on the logging thread.
class failing_target final : public bex::_zarn_logger_detail::logger {
 public:
  static bex::_zarn_logger_detail::logger_pointer factory(bex::target_settings& settings) {
    return bex::_zarn_logger_detail::makeTarget<failing_target>(settings);
  }
  explicit failing_target(bex::target_settings& settings) { _commonInit(settings); }
  bool init() override { return true; }
  void shutdown() override {}
  void log(const bex::error_id&, const char*, std::size_t) override { bex::system::abort("target gave up"); }
  void rotate() override {}
  void flush() override {}
};

constexpr const char* fatal_notice =
    "30-0004 An ZARN created thread encountered an unexpected exception: declared fatal\n"
    ".*emergency: 00-0041 ZARN encountered a fatal condition and is exiting: error logged is declared fatal\\.\n";

TEST(ZarnLoggerFatalTest, AbortModeFromTheEnvironment) {
  struct Case {
    const char* value;
    abort_mode mode;
  };
  const Case cases[] = {
      {nullptr, abort_mode::exit},
      {"", abort_mode::exit_with_backtrace},
      {"b", abort_mode::exit_with_backtrace},
      {"back", abort_mode::exit_with_backtrace},
      {"backtrace", abort_mode::exit_with_backtrace},
      {"backtraces", abort_mode::signal},
      {"Backtrace", abort_mode::signal},
      {"1", abort_mode::signal},
      {"yes", abort_mode::signal},
  };
  const char* saved = std::getenv("ZARN_ABORT");
  const std::string restore = saved != nullptr ? saved : "";
  for (const auto& c : cases) {
    setAbortMode(c.value);
    EXPECT_EQ(bex::_zarn_logger_detail::abortMode(), c.mode) << (c.value ? c.value : "(unset)");
  }
  setAbortMode(saved != nullptr ? restore.c_str() : nullptr);
}

TEST(ZarnLoggerFatalDeathTest, DeclaredFatalExitsWith255) {
  EXPECT_EXIT(logFatal(nullptr), ::testing::ExitedWithCode(255), fatal_notice);
}

// The logging thread writes the message and the notice before the process ends, whatever ZARN_ABORT says.
TEST(ZarnLoggerFatalDeathTest, DeclaredFatalByATargetWhileTheLoggingThreadRuns) {
  const std::string lines =
      std::string("info: 24-0005 Register thread with thread monitor: before with 1 second check\\.\n.* error: ") +
      fatal_notice;
  EXPECT_EXIT(logFatalWhileRunning(nullptr), ::testing::ExitedWithCode(255), lines);
  EXPECT_EXIT(logFatalWhileRunning("back"), ::testing::ExitedWithCode(255),
              "exiting: error logged is declared fatal\\.\nBACKTRACE:\n");
  EXPECT_EXIT(logFatalWhileRunning("1"), ::testing::KilledBySignal(SIGABRT), lines);
}

TEST(ZarnLoggerFatalDeathTest, AbortAfterShutdownStillReachesStandardError) {
  EXPECT_EXIT(
      {
        setAbortMode(nullptr);
        startWithFatalTarget();
        zarn_logger::shutdown();
        zarn_logger::abort(bex::errors::E000041("after shutdown"));
      },
      ::testing::ExitedWithCode(255),
      "emergency: 00-0041 ZARN encountered a fatal condition and is exiting: after shutdown\\.\n$");
}

// The logging thread cannot wait for itself: its own fatal record goes straight to standard error.
TEST(ZarnLoggerFatalDeathTest, FatalErrorOnTheLoggingThread) {
  EXPECT_EXIT(
      {
        setAbortMode(nullptr);
        zarn_logger::init();
        zarn_logger::addTargetFactory(zarn::zarn_string("failing"), &failing_target::factory);
        bex::target_settings settings = bex::test::settingsOf({{"Protocol", "failing"}, {"Level", "info"}});
        zarn_logger::addTarget(settings);
        zarn_logger::start();
        zarn_logger::log(bex::errors::E240005("first", 1));
        zarn_logger::flush();
        std::exit(0);
      },
      ::testing::ExitedWithCode(255),
      "^[^\n]* emergency: 00-0041 ZARN encountered a fatal condition and is exiting: target gave up\\.\n$");
}

TEST(ZarnLoggerFatalDeathTest, BacktraceModeAddsTheStack) {
  EXPECT_EXIT(logFatal("backtrace"), ::testing::ExitedWithCode(255),
              "exiting: error logged is declared fatal\\.\nBACKTRACE:\n");
}

TEST(ZarnLoggerFatalDeathTest, OtherModesRaiseTheAbortSignal) {
  EXPECT_EXIT(logFatal("1"), ::testing::KilledBySignal(SIGABRT), fatal_notice);
}

TEST(ZarnLoggerFatalDeathTest, FatalNoticeItselfDeclaredFatalDoesNotRepeat) {
  EXPECT_EXIT(
      {
        setAbortMode(nullptr);
        zarn_logger::init();
        bex::error_set fatal;
        fatal.insert(bex::errors::E000041);
        zarn_logger::setFatalErrors(fatal);
        zarn_logger::log(bex::errors::E000041("first"));
        std::exit(0);
      },
      ::testing::ExitedWithCode(255),
      "00-0041 ZARN encountered a fatal condition and is exiting: first\\.\n"
      ".*00-0041 ZARN encountered a fatal condition and is exiting: error logged is declared fatal\\.\n$");
}

TEST(ZarnLoggerFatalDeathTest, AbortLogsWhateverTheFilterSays) {
  EXPECT_EXIT(
      {
        setAbortMode(nullptr);
        zarn_logger::init();
        zarn_logger::setMinimumLevel(bex::ll_none);
        zarn_logger::abort(bex::errors::E000041(zarn::zarn_string("allocate failed: out of memory")));
      },
      ::testing::ExitedWithCode(255),
      "emergency: 00-0041 ZARN encountered a fatal condition and is exiting: allocate failed: out of memory\\.\n");
}

TEST(ZarnLoggerFatalDeathTest, AbortWithoutLoggerStillWritesTheRecord) {
  EXPECT_EXIT(
      {
        setAbortMode(nullptr);
        zarn_logger::terminate();
        zarn_logger::abort(bex::errors::E000041("before the logger"));
      },
      ::testing::ExitedWithCode(255),
      "emergency: 00-0041 ZARN encountered a fatal condition and is exiting: before the logger\\.\n");
}

TEST(ZarnLoggerFatalDeathTest, AbortWithBacktraceAlwaysCarriesTheStack) {
  EXPECT_EXIT(
      {
        setAbortMode(nullptr);
        zarn_logger::init();
        zarn_logger::abortWithBacktrace(bex::errors::E000041("stack"));
      },
      ::testing::ExitedWithCode(255), "exiting: stack\\.\nBACKTRACE:\n");
}

TEST(ZarnLoggerFatalDeathTest, ExitSkipsExitHandlers) {
  EXPECT_EXIT(
      {
        setAbortMode(nullptr);
        std::atexit([] { std::fputs("exit handler ran\n", stderr); });
        zarn_logger::abort(bex::errors::E000041("no handlers"));
      },
      ::testing::ExitedWithCode(255), "no handlers\\.\n$");
}

TEST(ZarnLoggerFatalDeathTest, LastResortWritesStraightToStandardError) {
  EXPECT_EXIT(
      {
        setAbortMode(nullptr);
        bex::_zarn_logger_detail::abortWithoutRecord("allocate failed: out of memory");
      },
      ::testing::ExitedWithCode(255),
      "^00-0041 ZARN encountered a fatal condition and is exiting: allocate failed: out of memory\\.\n$");
}

}  // namespace
