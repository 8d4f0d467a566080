// The per-record steps of the thread monitor, driven with explicit times.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "zarn/core/zarn_thread_monitor.h"
#include "zarn/core/zarn_thread_monitor_impl.h"

namespace {

using zarn::zarn_string;
using monitored_thread = zarn::zarn_thread_monitor::monitored_thread;
namespace detail = zarn::_zarn_thread_monitor_detail;

constexpr std::int64_t kStart = 1'000'000;

std::int64_t startClock() noexcept { return kStart; }

class MonitoredThreadTest : public ::testing::Test {
 protected:
  void SetUp() override { _previous = detail::setClock(&startClock); }
  void TearDown() override { detail::setClock(_previous); }

 private:
  detail::clock_function _previous = nullptr;
};

TEST_F(MonitoredThreadTest, TimeoutRule) {
  struct row {
    std::uint64_t timeout;
    std::uint64_t checkTimeout;
    std::int64_t stuckThreshold;
    std::int64_t minidumpThreshold;
  };
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const row rows[] = {
      {0, 5, 10, 60},
      {3, 5, 10, 60},
      {5, 5, 10, 60},
      {10, 10, 20, 60},
      {11, 11, 22, 55},
      {30, 30, 60, 150},
      // Thresholds of absurd time-outs saturate instead of overflowing.
      {std::uint64_t{1} << 62, std::uint64_t{1} << 62, kMax, kMax},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.timeout);
    monitored_thread record;
    record.ping();
    record.init(zarn_string("worker"), r.timeout);
    EXPECT_EQ(record.name(), zarn_string("worker"));
    EXPECT_EQ(record.checkTimeout(), r.checkTimeout);
    EXPECT_EQ(record.stuckThreshold(), r.stuckThreshold);
    EXPECT_EQ(record.minidumpThreshold(), r.minidumpThreshold);
    EXPECT_EQ(record.activityCounter(), 1u);
    EXPECT_TRUE(record.isIdle());  // idle until the first ping
  }
}

TEST_F(MonitoredThreadTest, MinidumpThresholdKeepsItsValueForShortTimeouts) {
  monitored_thread record;
  record.init(zarn_string("worker"), 30);
  record.init(zarn_string("worker"), 3);
  EXPECT_EQ(record.stuckThreshold(), 10);
  EXPECT_EQ(record.minidumpThreshold(), 150);
}

TEST_F(MonitoredThreadTest, ConstructionStampsIdentity) {
  monitored_thread first;
  monitored_thread second;
  EXPECT_EQ(first.threadId(), ::gettid());
  EXPECT_GT(second.tag(), first.tag());
  EXPECT_EQ(first.threadLogId(), second.threadLogId());
  EXPECT_EQ(first.checkTimeout(), 5u);
  EXPECT_EQ(first.stuckThreshold(), 10);
  EXPECT_EQ(first.minidumpThreshold(), 60);
  EXPECT_FALSE(first.isRegistered());
}

// One check of a record: the time after the start, what the owner did just before, and the expected result.
enum class owner_action { none, ping, idle };
struct check_step {
  std::int64_t at;
  owner_action action;
  bool stuck;
};

void runSteps(monitored_thread& record, std::initializer_list<check_step> steps) {
  for (const check_step& step : steps) {
    SCOPED_TRACE(step.at);
    if (step.action == owner_action::ping) record.ping();
    if (step.action == owner_action::idle) record.idle();
    std::uint64_t counter = 0;
    EXPECT_EQ(record.isStuck(kStart + step.at, counter), step.stuck);
  }
}

TEST_F(MonitoredThreadTest, PingOnceThenStopIsStuckEveryThreshold) {
  monitored_thread record;
  record.init(zarn_string("worker"), 5);
  runSteps(record, {{0, owner_action::ping, false},
                    {9, owner_action::none, false},   // not due
                    {10, owner_action::none, false},  // sees the ping
                    {19, owner_action::none, false},  // not due
                    {20, owner_action::none, true},   // stuck
                    {29, owner_action::none, false},  // not due
                    {30, owner_action::none, true},   // again
                    {40, owner_action::ping, false},  // progress, nothing logged
                    {50, owner_action::none, true}});
  EXPECT_EQ(record.stuckCount(), 3u);
}

TEST_F(MonitoredThreadTest, IdleAndNeverPingedRecordsAreNeverStuck) {
  monitored_thread idle;
  idle.init(zarn_string("idle"), 5);
  idle.ping();
  idle.idle();
  monitored_thread silent;
  silent.init(zarn_string("silent"), 5);
  for (std::int64_t at = 10; at <= 1000; at += 10) {
    std::uint64_t counter = 0;
    EXPECT_FALSE(idle.isStuck(kStart + at, counter));
    EXPECT_FALSE(silent.isStuck(kStart + at, counter));
  }
  EXPECT_EQ(idle.stuckCount(), 0u);
  EXPECT_EQ(silent.stuckCount(), 0u);
}

TEST_F(MonitoredThreadTest, ThresholdsPerTimeout) {
  struct row {
    std::uint64_t timeout;
    std::int64_t stuckThreshold;
    std::int64_t minidumpThreshold;
  };
  const row rows[] = {{3, 10, 60}, {5, 10, 60}, {10, 20, 60}, {30, 60, 150}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.timeout);
    monitored_thread record;
    record.init(zarn_string("worker"), r.timeout);
    record.ping();
    std::uint64_t counter = 0;
    const std::int64_t seen = kStart + r.stuckThreshold;  // the check that sees the ping
    EXPECT_FALSE(record.isStuck(seen - 1, counter));
    EXPECT_FALSE(record.isStuck(seen, counter));
    EXPECT_FALSE(record.isStuck(seen + r.stuckThreshold - 1, counter));
    EXPECT_TRUE(record.isStuck(seen + r.stuckThreshold, counter));
    EXPECT_EQ(counter, 2u);
    EXPECT_FALSE(record.shouldWriteMinidump(seen + r.minidumpThreshold - 1, counter));
    EXPECT_TRUE(record.shouldWriteMinidump(seen + r.minidumpThreshold, counter));
  }
}

TEST_F(MonitoredThreadTest, AtMostTwoMinidumpsUntilProgress) {
  monitored_thread record;
  record.init(zarn_string("worker"), 5);
  record.ping();
  std::uint64_t counter = 0;
  ASSERT_FALSE(record.isStuck(kStart + 10, counter));  // progress at +10
  const std::int64_t due = kStart + 10 + 60;
  ASSERT_TRUE(record.shouldWriteMinidump(due, counter));
  record.writeMinidump(counter, due);
  ASSERT_TRUE(record.shouldWriteMinidump(due + 10, counter));
  record.writeMinidump(counter, due + 10);
  EXPECT_EQ(record.minidumpCount(), 2u);
  EXPECT_FALSE(record.shouldWriteMinidump(due + 20, counter));
  EXPECT_FALSE(record.shouldWriteMinidump(due + 1000, counter));

  // Progress, then stuck again for long enough: minidumps are possible again.
  record.ping();
  ASSERT_FALSE(record.isStuck(due + 1000, counter));
  EXPECT_FALSE(record.shouldWriteMinidump(due + 1059, counter));
  EXPECT_TRUE(record.shouldWriteMinidump(due + 1060, counter));
  EXPECT_EQ(record.minidumpCount(), 0u);
}

}  // namespace
