#include "toolkit/util/system/time.h"

#include <gtest/gtest.h>

#include "toolkit/util/system/system.h"

namespace {

namespace time = bex::system::time;

TEST(SystemTime, ElapsedTimeNeverZeroOrNegative) {
  bex::system::init();
  ASSERT_GT(time::g_monotonicMinElapsedTime, 0.0);
  EXPECT_DOUBLE_EQ(time::elapsedTime(1000, 1000), time::g_monotonicMinElapsedTime);
  EXPECT_DOUBLE_EQ(time::elapsedTime(2000, 1000), time::g_monotonicMinElapsedTime);
  EXPECT_DOUBLE_EQ(time::elapsedTime(1000, 1500001000), 1.5);
}

TEST(SystemTime, MonotonicReadingsAgree) {
  const std::uint64_t first = time::monotonicTime();
  timespec reading;
  ASSERT_EQ(time::monotonicTime(&reading), 0);
  const std::uint64_t second = time::monotonicTime();
  const std::uint64_t middle = static_cast<std::uint64_t>(reading.tv_sec) * 1000000000ULL + reading.tv_nsec;
  EXPECT_LE(first, middle);
  EXPECT_LE(middle, second);
  EXPECT_GT(time::elapsedTime(first), 0.0);
  EXPECT_DOUBLE_EQ(time::monotonicTimeInSeconds(2500000000), 2.5);
  EXPECT_DOUBLE_EQ(time::elapsedTimeFromDeltaTime(250000000), 0.25);
}

TEST(SystemTime, RealTimeClock) {
  timespec reading;
  ASSERT_EQ(time::now(&reading), 0);
  const std::int64_t seconds = time::now();
  // The seconds reading comes from the kernel's coarse clock, which may lag the precise one by a tick.
  EXPECT_LE(reading.tv_sec, seconds + 1);
  EXPECT_GT(seconds, 1700000000);
}

TEST(SystemTime, FrequencyGivesTheTickVariables) {
  time::setFrequency(2999999999);
  EXPECT_EQ(time::g_coreFrequency, 2999999999u);
  EXPECT_EQ(time::g_ticksPerSecond, 2999999999u);
  EXPECT_EQ(time::g_ticksPerMilliSecond, 2999999u);
  EXPECT_EQ(time::g_ticksPerMicroSecond, 2999u);
  EXPECT_DOUBLE_EQ(time::g_secondsToTicksMultiplier, 2999999999.0);
  EXPECT_DOUBLE_EQ(time::g_ticksToSecondsMultiplier, 1.0 / 2999999999.0);
  EXPECT_DOUBLE_EQ(time::g_ticksToMicroSecondsMultiplier, 1000000.0 / 2999999999.0);

  time::setFrequency(0);  // unknown: conversions give 0, never infinity
  EXPECT_DOUBLE_EQ(time::g_ticksToSecondsMultiplier, 0.0);
  EXPECT_DOUBLE_EQ(time::g_ticksToMicroSecondsMultiplier, 0.0);
  bex::system::init();
}

}  // namespace
