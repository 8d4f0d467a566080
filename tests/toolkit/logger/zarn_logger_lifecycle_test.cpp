// The logging thread and the logger's life cycle: start, flush, rotate,
// shutdown and terminate, seen through targets that record what reaches them.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/toolkit/logger/logger_test_fixture.h"
#include "tests/toolkit/logger/recording_target.h"
#include "toolkit/errors/errors.h"
#include "toolkit/errors/exception.h"
#include "toolkit/logger/zarn_logger.h"
#include "toolkit/logger/zarn_logger_impl.h"
#include "toolkit/util/zarn_string.h"
#include "zarn/core/zarn_thread_monitor.h"

namespace {

using bex::zarn_logger;
using bex::test::recording_target;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

const std::string info_text = "Register thread with thread monitor: worker with 10 second check.\n";
const std::string error_text = "An ZARN created thread encountered an error when attempting to be joined: late\n";

void logInfo() { zarn_logger::log(bex::errors::E240005(zarn::zarn_string("worker"), 10ul)); }
void logError() { zarn_logger::log(bex::errors::E300005("late")); }

bool calledOnlyFrom(recording_target& target, pthread_t thread) {
  const auto seen = target.callers.seen();
  return seen.size() == 1 && ::pthread_equal(seen[0], thread) != 0;
}

bool calledFrom(recording_target& target, pthread_t thread) {
  for (pthread_t seen : target.callers.seen()) {
    if (::pthread_equal(seen, thread) != 0) return true;
  }
  return false;
}

class ZarnLoggerLifecycleTest : public bex::test::logger_fixture {};

TEST_F(ZarnLoggerLifecycleTest, RecordsQueuedBeforeStartAreWrittenWhenStartReturns) {
  recording_target& target = addMemoryTarget({{"Level", "info"}});
  logInfo();
  EXPECT_TRUE(target.lines().empty());
  ASSERT_TRUE(zarn_logger::start());
  ASSERT_EQ(target.lines().size(), 1u);
  EXPECT_EQ(message(target.texts()[0]), "24-0005 " + info_text);
  EXPECT_FALSE(calledFrom(target, ::pthread_self()));
  EXPECT_TRUE(zarn_logger::start());  // running already
}

// The line as the targets get it: local time with offset, thread header, identifier, text.
TEST_F(ZarnLoggerLifecycleTest, LineFormat) {
  recording_target& target = addMemoryTarget({{"Level", "developer"}});
  ASSERT_TRUE(zarn_logger::start());
  logInfo();
  zarn_logger::log(bex::error_id(0, 0x7A, 12345), zarn::zarn_string("no level, no line feed"));
  zarn_logger::log(bex::errors::E240004(7));
  zarn_logger::flush();
  const auto texts = target.texts();
  ASSERT_EQ(texts.size(), 2u);  // a level byte of 0 passes no level mask
  const std::string expected[] = {"info: 24-0005 " + info_text,
                                  "developer: 24-0004 ZARN thread monitor processing thread starting. Thread id 7\n"};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const bex::test::parsed_line line = bex::test::parseLogLine(texts[i]);
    EXPECT_TRUE(line.ok) << texts[i];
    EXPECT_EQ(line.threadLogId, zarn_logger::threadLogId());
    EXPECT_EQ(line.rest, expected[i]);
  }
}

TEST_F(ZarnLoggerLifecycleTest, FlushWithoutALoggingThreadWritesOnTheCallingThread) {
  recording_target& target = addMemoryTarget({{"Level", "info"}});
  zarn_logger::flush();  // nothing queued
  logInfo();
  zarn_logger::flush();
  EXPECT_EQ(target.count(info_text), 1u);
  EXPECT_TRUE(calledOnlyFrom(target, ::pthread_self()));
  ASSERT_TRUE(zarn_logger::start());
  EXPECT_EQ(target.count(info_text), 1u);  // written once
}

TEST_F(ZarnLoggerLifecycleTest, EveryFlushSeesItsRecordWritten) {
  recording_target& target = addMemoryTarget({{"Level", "info"}});
  ASSERT_TRUE(zarn_logger::start());
  for (std::size_t written = 1; written <= 300; ++written) {
    logInfo();
    zarn_logger::flush();
    ASSERT_EQ(target.lines().size(), written);
  }
}

TEST_F(ZarnLoggerLifecycleTest, BoundedFlushReturnsWhileATargetIsStuck) {
  recording_target& target = addMemoryTarget({{"Level", "info"}});
  ASSERT_TRUE(zarn_logger::start());
  target.blocked = true;
  logInfo();
  const auto begin = steady_clock::now();
  zarn_logger::flush(100);
  const auto waited = steady_clock::now() - begin;
  target.blocked = false;
  EXPECT_GE(waited, milliseconds(100));
  EXPECT_LT(waited, milliseconds(2000));
  zarn_logger::flush();
  EXPECT_EQ(target.count(info_text), 1u);
}

// The thread monitor's init hands the logger its progress mark: a thread
// waiting for the logger is not taken for stuck.
TEST_F(ZarnLoggerLifecycleTest, WaitingThreadsShowProgressToTheThreadMonitor) {
  using zarn::zarn_thread_monitor;
  recording_target& target = addMemoryTarget({{"Level", "info"}});
  ASSERT_TRUE(zarn_logger::start());
  zarn_thread_monitor::init();
  zarn_thread_monitor::monitored_thread record;
  zarn_thread_monitor::registerThread(zarn::zarn_string("waiter"), zarn_thread_monitor::kUnmonitored, &record);
  const std::uint64_t before = record.activityCounter();
  target.blocked = true;
  logInfo();
  zarn_logger::flush(200);  // long enough for ten waits of 1 ms even on a loaded machine
  target.blocked = false;
  EXPECT_GE(record.activityCounter() - before, 10u);
  zarn_thread_monitor::deregisterThread(&record);
  zarn_thread_monitor::terminate();
}

TEST_F(ZarnLoggerLifecycleTest, RotateReachesEveryTargetOnceOnTheLoggingThread) {
  recording_target& first = addMemoryTarget({{"Level", "info"}});
  recording_target& second = addMemoryTarget({{"Level", "info"}});
  zarn_logger::rotate();  // no logging thread: nothing asked, nothing pending
  ASSERT_TRUE(zarn_logger::start());
  EXPECT_EQ(first.rotations.load(), 0);
  zarn_logger::rotate();
  EXPECT_EQ(first.rotations.load(), 1);
  EXPECT_EQ(second.rotations.load(), 1);
  EXPECT_FALSE(calledFrom(first, ::pthread_self()));
}

TEST_F(ZarnLoggerLifecycleTest, AFailingTargetDoesNotKeepTheLineFromOthers) {
  recording_target& failing = addMemoryTarget({{"Level", "info"}});
  recording_target& healthy = addMemoryTarget({{"Level", "info"}});
  failing.throwOnLog = true;
  ASSERT_TRUE(zarn_logger::start());
  logInfo();
  logInfo();
  zarn_logger::flush();
  EXPECT_EQ(healthy.count(info_text), 2u);
  EXPECT_TRUE(failing.lines().empty());
  EXPECT_GE(healthy.flushes.load(), 1);
}

// Each target writes what its own filter passes.
TEST_F(ZarnLoggerLifecycleTest, TargetsFilterTheirLines) {
  recording_target& errors = addMemoryTarget({{"Level", "error"}, {"IncludeErrors", "24-0006"}});
  recording_target& infos = addMemoryTarget({{"Levels", "info,error"}, {"ExcludeErrors", "30-0005"}});
  ASSERT_TRUE(zarn_logger::start());
  logInfo();
  logError();
  zarn_logger::log(bex::errors::E240006(zarn::zarn_string("gone")));
  zarn_logger::log(bex::errors::E240009(zarn::zarn_string("stuck"), 3));  // warning: nobody's
  zarn_logger::flush();
  std::vector<std::string> errorLines;
  for (const std::string& text : errors.texts()) errorLines.push_back(message(text));
  std::vector<std::string> infoLines;
  for (const std::string& text : infos.texts()) infoLines.push_back(message(text));
  EXPECT_EQ(errorLines, (std::vector<std::string>{"30-0005 " + error_text,
                                                  "24-0006 De-register thread with thread monitor: gone\n"}));
  EXPECT_EQ(infoLines, (std::vector<std::string>{"24-0005 " + info_text,
                                                 "24-0006 De-register thread with thread monitor: gone\n"}));
}

TEST_F(ZarnLoggerLifecycleTest, ShutdownStopsAndReleasesTheTargetsOnce) {
  recording_target& target = addMemoryTarget({{"Level", "info"}});
  ASSERT_TRUE(zarn_logger::start());
  logInfo();
  zarn_logger::shutdown();
  EXPECT_EQ(target.count(info_text), 1u);  // the last pass wrote it
  EXPECT_EQ(target.shutdowns.load(), 1);
  zarn_logger::shutdown();
  bex::worklist<bex::file_logging_info> files;
  bex::worklist<bex::console_logging_info> consoles;
  bex::worklist<bex::syslog_logging_info> syslogs;
  zarn_logger::getLoggersInfo(files, consoles, syslogs);
  EXPECT_EQ(files.size() + consoles.size() + syslogs.size(), 0u);
}

// What is logged after shutdown reaches standard error at terminate, errors and above only.
TEST_F(ZarnLoggerLifecycleTest, TerminateWritesWhatIsLeftToStandardError) {
  addMemoryTarget({{"Level", "info"}});
  ASSERT_TRUE(zarn_logger::start());
  zarn_logger::shutdown();
  logInfo();
  logError();
  ::testing::internal::CaptureStderr();
  zarn_logger::terminate();
  const bex::test::parsed_line line = bex::test::parseLogLine(::testing::internal::GetCapturedStderr());
  EXPECT_TRUE(line.ok);
  EXPECT_EQ(line.rest, "error: 30-0005 " + error_text);
  EXPECT_FALSE(zarn_logger::willLog(bex::errors::E000041));
}

TEST_F(ZarnLoggerLifecycleTest, TerminateWithoutShutdownStopsTheThreadFirst) {
  recording_target& target = addMemoryTarget({{"Level", "info"}});
  ASSERT_TRUE(zarn_logger::start());
  logInfo();
  zarn_logger::terminate();
  EXPECT_EQ(target.count(info_text), 1u);
  EXPECT_EQ(target.shutdowns.load(), 1);
}

TEST_F(ZarnLoggerLifecycleTest, StartShutdownCycles) {
  for (int cycle = 0; cycle < 3; ++cycle) {
    recording_target& target = addMemoryTarget({{"Level", "info"}});
    ASSERT_TRUE(zarn_logger::start());
    logInfo();
    zarn_logger::flush();
    EXPECT_EQ(target.count(info_text), 1u) << cycle;
    zarn_logger::shutdown();
    EXPECT_EQ(target.shutdowns.load(), 1);
  }
}

TEST_F(ZarnLoggerLifecycleTest, StartReportsAThreadThatCannotBeCreated) {
  using bex::_zarn_logger_detail::_zarn_logger_impl;
  recording_target& target = addMemoryTarget({{"Level", "info"}});
  const auto previous =
      _zarn_logger_impl::setLoggingThreadStarter([](bex::thread&, const std::function<void()>&) -> bool {
        throw bex::exception(zarn::zarn_string("Resource temporarily unavailable"));
      });
  logInfo();
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(zarn_logger::start());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Error: the logging thread could not be started: Resource temporarily unavailable\n");
  _zarn_logger_impl::setLoggingThreadStarter(previous);
  EXPECT_TRUE(zarn_logger::willLog(bex::ll_developer));  // still every level, as before start
  zarn_logger::flush();                                  // no thread: written here
  EXPECT_EQ(target.count(info_text), 1u);
  ASSERT_TRUE(zarn_logger::start());
  EXPECT_FALSE(zarn_logger::willLog(bex::ll_developer));
}

TEST_F(ZarnLoggerLifecycleTest, ATargetThatCannotBeSetUpIsReportedAndDropped) {
  ::testing::internal::CaptureStderr();
  bex::target_settings settings = bex::test::settingsOf(
      {{"Protocol", "memory"}, {"Level", "developer"}, {"FailInit", "true"}, {"FatalErrors", "30-0005"}});
  zarn_logger::addTarget(settings);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Warning: logging target with Protocol [memory] could not be initialized and is not used.\n\n");
  EXPECT_FALSE(zarn_logger::isFatalError(bex::errors::E300005));
  addMemoryTarget({{"Level", "error"}});
  ASSERT_TRUE(zarn_logger::start());
  EXPECT_FALSE(zarn_logger::willLog(bex::errors::E240004));  // the dropped target's levels do not count

  bex::target_settings unknown = bex::test::settingsOf({{"Protocol", "none"}});
  zarn_logger::addTarget(unknown);  // no such kind: nothing, silently
  bex::worklist<bex::file_logging_info> files;
  bex::worklist<bex::console_logging_info> consoles;
  bex::worklist<bex::syslog_logging_info> syslogs;
  zarn_logger::getLoggersInfo(files, consoles, syslogs);
  EXPECT_EQ(consoles.size(), 1u);  // the memory target describes itself as a console
}

}  // namespace
