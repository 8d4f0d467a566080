#include "zarn/core/zarn_monitored_mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/errors/errors.h"
#include "toolkit/logger/capture_sink.h"
#include "toolkit/util/system/system.h"
#include "zarn/core/zarn_thread_monitor.h"

namespace {

using bex::lock::monitored_mutex_lock;
using zarn::zarn_string;
using zarn::zarn_thread_monitor;
using namespace std::chrono_literals;

void waitFor(const std::atomic<bool>& flag) {
  while (!flag) {
    std::this_thread::yield();
  }
}

// A number of seconds as the logger writes a double; -1 when the text is anything else.
double secondsIn(const std::string& text) {
  std::size_t used = 0;
  const double value = text.empty() ? -1 : std::stod(text, &used);
  return used == text.size() && text.find_first_not_of("0123456789.e-") == std::string::npos ? value : -1;
}

std::string addressText(const void* address) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%016lX", reinterpret_cast<unsigned long>(address));
  return text;
}

class MonitoredMutexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bex::system::init();  // the tick rate that turns waits into seconds
    zarn_thread_monitor::init();
  }
  void TearDown() override { zarn_thread_monitor::terminate(); }

  bex::log_capture_sink _sink;
};

TEST_F(MonitoredMutexTest, HolderIsRecordedAndCleared) {
  monitored_mutex_lock lock;
  EXPECT_EQ(lock.ownerThreadId(), 0u);
  EXPECT_EQ(lock.ownerSince(), 0u);
  ASSERT_TRUE(lock.try_lock());
  EXPECT_EQ(lock.ownerThreadId(), static_cast<std::uint64_t>(::gettid()));
  const std::uint64_t since = lock.ownerSince();
  EXPECT_NE(since, 0u);

  bool taken = true;
  std::thread other([&] { taken = lock.try_lock(); });
  other.join();
  EXPECT_FALSE(taken);
  EXPECT_EQ(lock.ownerThreadId(), static_cast<std::uint64_t>(::gettid()));
  EXPECT_EQ(lock.ownerSince(), since);

  lock.unlock();
  EXPECT_EQ(lock.ownerThreadId(), 0u);
  EXPECT_EQ(lock.ownerSince(), 0u);
}

TEST_F(MonitoredMutexTest, EveryWayOfLockingRecordsTheHolder) {
  for (const auto type : {monitored_mutex_lock::adaptive_mutex, monitored_mutex_lock::default_mutex,
                          static_cast<monitored_mutex_lock::mutex_type>(7)}) {
    monitored_mutex_lock lock(type);
    const auto expectHeld = [&lock] {
      EXPECT_EQ(lock.ownerThreadId(), static_cast<std::uint64_t>(::gettid()));
      EXPECT_NE(lock.ownerSince(), 0u);
    };
    lock.lock();
    expectHeld();
    lock.unlock();
    lock.lock(1);
    expectHeld();
    lock.unlock();
    lock.lock(~std::uint64_t{0});  // an endless time-out must not overflow the deadline
    expectHeld();
    lock.unlock_write();
    lock.lock_write();
    expectHeld();
    lock.unlock_read();
    lock.lock_read();
    expectHeld();
    lock.unlock();
    EXPECT_EQ(lock.ownerThreadId(), 0u);
  }
  EXPECT_TRUE(_sink.records().empty());
}

TEST_F(MonitoredMutexTest, ReadersExcludeEachOther) {
  monitored_mutex_lock lock;
  lock.lock_read();
  std::atomic<bool> secondHolds{false};
  std::thread second([&] {
    lock.lock_read();
    secondHolds = true;
    lock.unlock_read();
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(secondHolds);
  lock.unlock_read();
  second.join();
  EXPECT_TRUE(secondHolds);
}

TEST_F(MonitoredMutexTest, ZeroTimeoutWaitsWithoutReporting) {
  monitored_mutex_lock lock;
  std::atomic<bool> held{false};
  std::thread holder([&] {
    lock.lock();
    held = true;
    std::this_thread::sleep_for(100ms);
    lock.unlock();
  });
  waitFor(held);
  lock.lock(0);
  lock.unlock();
  lock.lock_for(0ns);
  lock.unlock();
  holder.join();
  EXPECT_EQ(_sink.count(bex::errors::E000080), 0u);
}

// The holder keeps the lock for three and a half time-outs; the waiter reports each of the three that pass (a
// fourth when a loaded host delays the hand-over past the next time-out).
TEST_F(MonitoredMutexTest, WaiterReportsEveryTimeoutUntilItHoldsTheLock) {
  constexpr auto kTimeout = 200ms;
  monitored_mutex_lock lock;
  lock.setFingerprint(zarn_string("client lock"));
  std::atomic<bool> held{false};
  std::atomic<bool> waiting{false};
  std::atomic<pid_t> holderId{0};
  std::thread holder([&] {
    zarn_thread_monitor::monitored_thread record;
    zarn_thread_monitor::registerThread(zarn_string("holder"), 5, &record);
    holderId = ::gettid();
    lock.lock();
    held = true;
    waitFor(waiting);
    std::this_thread::sleep_for(kTimeout * 7 / 2);
    lock.unlock();
  });
  zarn_thread_monitor::monitored_thread record;
  zarn_thread_monitor::registerThread(zarn_string("waiter"), 5, &record);
  waitFor(held);
  waiting = true;
  lock.lock_for(kTimeout);
  EXPECT_EQ(lock.ownerThreadId(), static_cast<std::uint64_t>(::gettid()));
  lock.unlock();
  holder.join();

  const auto texts = _sink.texts(bex::errors::E000080);
  ASSERT_GE(texts.size(), 3u);
  ASSERT_LE(texts.size(), 4u);
  // The text with the two times cut out; each time is a decimal number of seconds.
  const std::string head =
      "ZARN monitored mutex lock waiting to acquire lock:\n lock details:\n"
      "  fingerprint         = client lock\n"
      "  current thread id   = " +
      std::to_string(::gettid()) +
      "\n"
      "  current thread name = waiter\n"
      "  wait elapsed time   = ";
  const std::string middle = " seconds\n  owner thread id     = " + std::to_string(holderId.load()) +
                             "\n"
                             "  owner thread name   = holder\n"
                             "  lock address        = " +
                             addressText(&lock) +
                             "\n"
                             "  owner elapsed time  = ";
  const std::string tail = " seconds\n";
  double previousWait = 0;
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    ASSERT_EQ(text.compare(0, head.size(), head), 0);
    const std::size_t middleAt = text.find(middle, head.size());
    ASSERT_NE(middleAt, std::string::npos);
    const std::size_t tailAt = text.size() - tail.size();
    ASSERT_EQ(text.compare(tailAt, tail.size(), tail), 0);
    const double wait = secondsIn(text.substr(head.size(), middleAt - head.size()));
    const double owned = secondsIn(text.substr(middleAt + middle.size(), tailAt - middleAt - middle.size()));
    EXPECT_GT(wait, previousWait + 0.15);
    EXPECT_GE(owned, wait);
    previousWait = wait;
  }
}

}  // namespace
