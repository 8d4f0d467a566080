#include "zarn/core/zarn_thread_monitor.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "toolkit/errors/errors.h"
#include "toolkit/logger/capture_sink.h"
#include "toolkit/logger/zarn_logger.h"
#include "toolkit/util/thread.h"
#include "zarn/core/zarn_thread_monitor_impl.h"

namespace {

using zarn::zarn_string;
using zarn::zarn_thread_monitor;
using monitored_thread = zarn_thread_monitor::monitored_thread;
namespace detail = zarn::_zarn_thread_monitor_detail;
namespace errors = bex::errors;

std::atomic<std::int64_t> g_now{1'000'000};
std::int64_t fakeClock() noexcept { return g_now.load(); }

std::string stuckText(const monitored_thread& record) {
  return "detected potential 'stuck' thread: " + std::string(record.name().c_str()) +
         " with thread id: " + std::to_string(record.threadId()) +
         " and thread log id: " + std::to_string(record.threadLogId()) + "\n";
}

std::string minidumpText(const monitored_thread& record) {
  return "ZARN thread monitoring will generate a minidump for potential 'stuck' thread: " +
         std::string(record.name().c_str()) + " with thread id: " + std::to_string(record.threadId()) + "\n";
}

std::string commOf(const std::string& tid) {
  std::ifstream file("/proc/self/task/" + tid + "/comm");
  std::string name;
  std::getline(file, name);
  return name;
}

class ThreadMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _previousClock = detail::setClock(&fakeClock);
    g_now = 1'000'000;
    zarn_thread_monitor::init();
  }
  void TearDown() override {
    zarn_thread_monitor::terminate();
    detail::setClock(_previousClock);
  }

  void start() {
    zarn_thread_monitor::start();
    _sink.clear();
  }
  // Moves the clock on and has the monitor thread run one check cycle at the new time.
  void checkAfter(std::int64_t seconds) {
    g_now += seconds;
    ASSERT_TRUE(detail::instance()->runCheckCycleOnMonitorThread());
  }
  std::size_t count(const bex::error_id& id) const { return _sink.count(id); }

  bex::log_capture_sink _sink;

 private:
  detail::clock_function _previousClock = nullptr;
};

TEST_F(ThreadMonitorTest, StuckThreadIsReportedEveryThreshold) {
  start();
  monitored_thread record;
  zarn_thread_monitor::registerThread(zarn_string("worker"), 5, &record);
  record.ping();
  checkAfter(10);  // sees the ping
  checkAfter(9);
  EXPECT_EQ(count(errors::E300000), 0u);
  checkAfter(1);
  ASSERT_EQ(count(errors::E300000), 1u);
  EXPECT_EQ(_sink.texts(errors::E300000)[0], stuckText(record));
  checkAfter(5);
  EXPECT_EQ(count(errors::E300000), 1u);
  checkAfter(5);
  EXPECT_EQ(count(errors::E300000), 2u);
  zarn_thread_monitor::deregisterThread(&record);
}

TEST_F(ThreadMonitorTest, IdleAndSilentThreadsAreNeverReported) {
  start();
  monitored_thread idle;
  monitored_thread silent;
  zarn_thread_monitor::registerThread(zarn_string("idle"), 5, &idle);
  zarn_thread_monitor::registerThread(zarn_string("silent"), 5, &silent);
  idle.ping();
  idle.idle();
  for (int i = 0; i < 12; ++i) {
    checkAfter(10);
  }
  EXPECT_EQ(count(errors::E300000), 0u);
}

TEST_F(ThreadMonitorTest, OneMinidumpCallPerCycleAndNoneWithinTenSeconds) {
  std::atomic<int> calls{0};
  zarn_thread_monitor::setMinidumpWriteFunction([&calls] { ++calls; });
  zarn_thread_monitor::enableMinidump();
  start();
  monitored_thread first;
  monitored_thread second;
  zarn_thread_monitor::registerThread(zarn_string("first"), 5, &first);
  zarn_thread_monitor::registerThread(zarn_string("second"), 5, &second);
  first.ping();
  second.ping();
  g_now += 5;  // `later` is checked five seconds after the others
  monitored_thread later;
  zarn_thread_monitor::registerThread(zarn_string("later"), 5, &later);
  later.ping();
  checkAfter(5);  // +10: first and second make progress
  checkAfter(5);  // +15: later makes progress
  for (int i = 0; i < 10; ++i) {
    checkAfter(5);  // +20 .. +65: stuck, not long enough for a minidump
  }
  EXPECT_EQ(calls, 0);
  checkAfter(5);  // +70: first and second stuck for 60 seconds
  EXPECT_EQ(calls, 1);
  const auto texts = _sink.texts(errors::E240009);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], minidumpText(first));
  EXPECT_EQ(texts[1], minidumpText(second));
  checkAfter(5);  // +75: later is due, but the last request was five seconds ago
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(count(errors::E240009), 2u);
  EXPECT_EQ(later.minidumpCount(), 0u);
  EXPECT_EQ(detail::instance()->minidumpRequestCount(), 1u);
}

TEST_F(ThreadMonitorTest, AtMostTwoMinidumpsPerRecordUntilItProgresses) {
  std::atomic<int> calls{0};
  zarn_thread_monitor::setMinidumpWriteFunction([&calls] { ++calls; });
  zarn_thread_monitor::enableMinidump();
  start();
  monitored_thread record;
  zarn_thread_monitor::registerThread(zarn_string("worker"), 5, &record);
  record.ping();
  checkAfter(10);  // progress
  for (int i = 0; i < 6; ++i) {
    checkAfter(10);  // stuck; the sixth check is 60 seconds after the progress
  }
  EXPECT_EQ(calls, 1);
  checkAfter(10);
  EXPECT_EQ(calls, 2);
  for (int i = 0; i < 5; ++i) {
    checkAfter(10);  // still stuck with the same counter: no third
  }
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(record.minidumpCount(), 2u);

  record.ping();
  checkAfter(10);  // progress
  for (int i = 0; i < 6; ++i) {
    checkAfter(10);
  }
  EXPECT_EQ(calls, 3);
}

TEST_F(ThreadMonitorTest, WithoutAWriteFunctionRequestsAreOnlyCounted) {
  zarn_thread_monitor::enableMinidump();
  start();
  monitored_thread record;
  zarn_thread_monitor::registerThread(zarn_string("worker"), 5, &record);
  record.ping();
  for (int i = 0; i < 7; ++i) {
    checkAfter(10);
  }
  EXPECT_EQ(detail::instance()->minidumpRequestCount(), 1u);
  EXPECT_EQ(count(errors::E240009), 0u);
  EXPECT_EQ(record.minidumpCount(), 0u);
}

TEST_F(ThreadMonitorTest, NoMinidumpsUntilEnabled) {
  std::atomic<int> calls{0};
  zarn_thread_monitor::setMinidumpWriteFunction([&calls] { ++calls; });
  start();
  monitored_thread record;
  zarn_thread_monitor::registerThread(zarn_string("worker"), 5, &record);
  record.ping();
  for (int i = 0; i < 12; ++i) {
    checkAfter(10);
  }
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(count(errors::E300000), 11u);
}

TEST_F(ThreadMonitorTest, RecordDestroyedWhileRegisteredDeregistersItself) {
  start();
  pid_t tid = 0;
  bex::thread worker([&tid] {
    monitored_thread record;
    zarn_thread_monitor::registerThread(zarn_string("worker"), 5, &record);
    tid = ::gettid();
    record.ping();
    throw std::runtime_error("worker failed");
  });
  ASSERT_TRUE(worker.start());
  worker.join();
  EXPECT_EQ(count(errors::E300004), 1u);
  ASSERT_EQ(count(errors::E240006), 1u);
  EXPECT_EQ(_sink.texts(errors::E240006)[0], "De-register thread with thread monitor: worker\n");
  EXPECT_EQ(zarn_thread_monitor::threadName(tid), zarn_string());
  {
    monitored_thread scoped;
    zarn_thread_monitor::registerThread(zarn_string("scoped"), 5, &scoped);
    scoped.ping();
  }
  // The monitor must not read the dead records (AddressSanitizer watches the stack).
  for (int i = 0; i < 3; ++i) {
    checkAfter(10);
  }
  EXPECT_EQ(count(errors::E300000), 0u);
  EXPECT_EQ(detail::instance()->registeredCount(), detail::instance()->deregisteredCount() + 1);  // + monitor
}

TEST_F(ThreadMonitorTest, DeregistrationIsIdempotent) {
  monitored_thread record;
  zarn_thread_monitor::registerThread(zarn_string("worker"), 5, &record);
  zarn_thread_monitor::deregisterThread(&record);
  zarn_thread_monitor::deregisterThread(&record);
  EXPECT_EQ(count(errors::E240006), 1u);
  EXPECT_EQ(detail::instance()->deregisteredCount(), 1u);
  EXPECT_FALSE(record.isRegistered());
}

TEST_F(ThreadMonitorTest, CurrentRecordIsRestoredAtDeregistration) {
  EXPECT_EQ(zarn_thread_monitor::g_pMonitor, nullptr);
  monitored_thread thread;
  zarn_thread_monitor::registerThread(zarn_string("thread"), 5, &thread);
  EXPECT_EQ(zarn_thread_monitor::g_pMonitor, &thread);
  {
    zarn_thread_monitor::timed_activity_monitor activity(zarn_string("activity"), 30);
    EXPECT_EQ(zarn_thread_monitor::g_pMonitor, &activity.record());
    EXPECT_TRUE(activity.record().isIdle());
    zarn_thread_monitor::pingCurrentThread();
    EXPECT_FALSE(activity.record().isIdle());
  }
  EXPECT_EQ(zarn_thread_monitor::g_pMonitor, &thread);
  zarn_thread_monitor::pingCurrentThread();
  EXPECT_EQ(thread.activityCounter(), 2u);
  zarn_thread_monitor::deregisterThread(&thread);
  EXPECT_EQ(zarn_thread_monitor::g_pMonitor, nullptr);
  zarn_thread_monitor::pingCurrentThread();  // nothing to ping
}

TEST_F(ThreadMonitorTest, CurrentRecordsLeavingOutOfOrderLeaveNoDanglingLink) {
  auto* first = new monitored_thread;
  monitored_thread second;
  zarn_thread_monitor::registerThread(zarn_string("first"), 5, first);
  zarn_thread_monitor::registerThread(zarn_string("second"), 5, &second);
  delete first;  // deregisters while `second` is current
  EXPECT_EQ(zarn_thread_monitor::g_pMonitor, &second);
  zarn_thread_monitor::deregisterThread(&second);
  EXPECT_EQ(zarn_thread_monitor::g_pMonitor, nullptr);
}

TEST_F(ThreadMonitorTest, NameIndexEntryBelongsToTheFirstRecordOfAThread) {
  monitored_thread thread;
  monitored_thread activity;
  zarn_thread_monitor::registerThread(zarn_string("thread"), 5, &thread);
  zarn_thread_monitor::registerThread(zarn_string("activity"), 5, &activity);
  EXPECT_EQ(zarn_thread_monitor::threadName(), zarn_string("thread"));
  zarn_thread_monitor::deregisterThread(&activity);
  EXPECT_EQ(zarn_thread_monitor::threadName(), zarn_string("thread"));
  EXPECT_EQ(zarn_thread_monitor::threadName(::gettid()), zarn_string("thread"));
  zarn_thread_monitor::deregisterThread(&thread);
  EXPECT_EQ(zarn_thread_monitor::threadName(), zarn_string());
  EXPECT_EQ(zarn_thread_monitor::threadName(-1), zarn_string());
}

TEST_F(ThreadMonitorTest, RegistrationLogsAndRunsRegisterThreadFunctionsInOrder) {
  std::vector<std::string> calls;
  zarn_thread_monitor::addRegisterThreadFunction(
      [&calls](const zarn_string& name) { calls.push_back("a:" + std::string(name.c_str())); });
  zarn_thread_monitor::addRegisterThreadFunction(
      [&calls](const zarn_string& name) { calls.push_back("b:" + std::string(name.c_str())); });
  monitored_thread record;
  EXPECT_EQ(zarn_thread_monitor::registerThread(zarn_string("worker"), 30, &record), &record);
  EXPECT_EQ(calls, (std::vector<std::string>{"a:worker", "b:worker"}));
  ASSERT_EQ(count(errors::E240005), 1u);
  EXPECT_EQ(_sink.texts(errors::E240005)[0], "Register thread with thread monitor: worker with 30 second check.\n");
  EXPECT_TRUE(record.isRegistered());
  EXPECT_EQ(record.stuckThreshold(), 60);
  zarn_thread_monitor::deregisterThread(&record);
}

TEST_F(ThreadMonitorTest, UnmonitoredRecordIsOnlyMadeCurrent) {
  monitored_thread record;
  zarn_thread_monitor::registerThread(zarn_string("quiet"), zarn_thread_monitor::kUnmonitored, &record);
  EXPECT_EQ(zarn_thread_monitor::g_pMonitor, &record);
  EXPECT_FALSE(record.isRegistered());
  EXPECT_EQ(count(errors::E240005), 0u);
  EXPECT_EQ(zarn_thread_monitor::threadName(), zarn_string());
  zarn_thread_monitor::deregisterThread(&record);
  EXPECT_EQ(zarn_thread_monitor::g_pMonitor, nullptr);
  EXPECT_EQ(count(errors::E240006), 0u);
}

TEST_F(ThreadMonitorTest, StopAndInitiateShutdownFlagRegisteredRecords) {
  monitored_thread registered;
  monitored_thread unregistered;
  zarn_thread_monitor::registerThread(zarn_string("worker"), 5, &registered);
  zarn_thread_monitor::initiateShutdown();
  EXPECT_TRUE(registered.isShutdownInitiated());
  EXPECT_FALSE(registered.isStopped());
  zarn_thread_monitor::stop();
  EXPECT_TRUE(registered.isStopped());
  EXPECT_FALSE(unregistered.isShutdownInitiated());
  EXPECT_FALSE(unregistered.isStopped());
}

TEST_F(ThreadMonitorTest, ShutdownLogsTheCountsOnce) {
  start();
  {
    monitored_thread record;
    zarn_thread_monitor::registerThread(zarn_string("worker"), 5, &record);
  }
  zarn_thread_monitor::shutdown();
  zarn_thread_monitor::shutdown();
  ASSERT_EQ(count(errors::E240008), 1u);
  EXPECT_EQ(_sink.texts(errors::E240008)[0],
            "ZARN thread monitor had 2 registered threads and 1 deregistered threads.\n");
  EXPECT_EQ(detail::instance()->deregisteredCount(), 2u);  // the monitor's own record went after the message
  EXPECT_FALSE(detail::instance()->runCheckCycleOnMonitorThread());
}

TEST_F(ThreadMonitorTest, MonitorThreadNamesItselfAndRegisters) {
  zarn_thread_monitor::start();
  const auto starting = _sink.texts(errors::E240004);
  ASSERT_EQ(starting.size(), 1u);
  const std::string prefix = "ZARN thread monitor processing thread starting. Thread id ";
  ASSERT_EQ(starting[0].rfind(prefix, 0), 0u);
  const std::string tid = starting[0].substr(prefix.size(), starting[0].size() - prefix.size() - 1);
  EXPECT_EQ(commOf(tid), "ZARN:THRD_MNTR");
  EXPECT_EQ(zarn_thread_monitor::threadName(std::stoi(tid)), zarn_string("thread monitor"));
  EXPECT_EQ(_sink.texts(errors::E240005)[0],
            "Register thread with thread monitor: thread monitor with 1 second check.\n");
}

TEST_F(ThreadMonitorTest, CustomNames) {
  std::string named;
  std::string unnamed;
  int disabledResult = -1;
  bex::thread worker([&] {
    char name[16] = {};
    EXPECT_EQ(zarn_thread_monitor::setCustomName(zarn_string("ZARN:TEST_NAME")), 0);
    ::prctl(PR_GET_NAME, name);
    named = name;
    zarn_thread_monitor::disableCustomNames();
    disabledResult = zarn_thread_monitor::setCustomName(zarn_string("ZARN:OTHER"));
    ::prctl(PR_GET_NAME, name);
    unnamed = name;
  });
  ASSERT_TRUE(worker.start());
  worker.join();
  EXPECT_EQ(named, "ZARN:TEST_NAME");
  EXPECT_EQ(disabledResult, 0);
  EXPECT_EQ(unnamed, "ZARN:TEST_NAME");
}

TEST(ThreadMonitorLifecycle, NothingHappensWithoutAMonitor) {
  monitored_thread record;
  EXPECT_EQ(zarn_thread_monitor::registerThread(zarn_string("worker"), 5, &record), &record);
  EXPECT_EQ(zarn_thread_monitor::g_pMonitor, nullptr);
  EXPECT_FALSE(record.isRegistered());
  EXPECT_EQ(record.name(), zarn_string());
  EXPECT_EQ(zarn_thread_monitor::threadName(), zarn_string());
  EXPECT_EQ(zarn_thread_monitor::setCustomName(zarn_string("ZARN:X")), 0);
  zarn_thread_monitor::deregisterThread(&record);
  zarn_thread_monitor::start();
  zarn_thread_monitor::shutdown();
  EXPECT_EQ(detail::instance(), nullptr);
}

TEST(ThreadMonitorLifecycle, SurvivesTerminateAndInitWithRecordsStillRegistered) {
  monitored_thread survivor;
  zarn_thread_monitor::init();
  zarn_thread_monitor::start();
  zarn_thread_monitor::registerThread(zarn_string("survivor"), 5, &survivor);
  zarn_thread_monitor::terminate();
  EXPECT_EQ(detail::instance(), nullptr);
  zarn_thread_monitor::init();
  zarn_thread_monitor::start();
  EXPECT_EQ(zarn_thread_monitor::threadName(), zarn_string());
  zarn_thread_monitor::deregisterThread(&survivor);  // unknown to the new monitor: nothing to do
  EXPECT_EQ(detail::instance()->deregisteredCount(), 0u);
  EXPECT_EQ(zarn_thread_monitor::g_pMonitor, nullptr);
  zarn_thread_monitor::terminate();
}

}  // namespace
