#include "toolkit/util/system/perf_timer.h"

#include <gtest/gtest.h>

#include "toolkit/util/sleep.h"
#include "toolkit/util/system/system.h"

namespace {

using bex::system::perf_timer;

class PerfTimer : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { bex::system::init(); }
};

TEST_P(PerfTimer, NewTimerIsStoppedAtZero) {
  const perf_timer timer(GetParam());
  EXPECT_DOUBLE_EQ(timer.elapsedTime(), 0.0);
}

TEST_P(PerfTimer, StoppedTimerKeepsItsTime) {
  if (GetParam() && bex::system::time::g_ticksToSecondsMultiplier == 0.0) {
    GTEST_SKIP() << "the processor's base frequency is unknown on this host";
  }
  perf_timer timer(GetParam());
  timer.start();
  bex::nanosleep(20000000);
  const double running = timer.elapsedTime();
  EXPECT_GE(running, 0.015);
  timer.stop();
  const double stopped = timer.elapsedTime();
  EXPECT_GE(stopped, running);
  EXPECT_LT(stopped, 5.0);
  bex::nanosleep(2000000);
  EXPECT_EQ(timer.elapsedTime(), stopped);
}

INSTANTIATE_TEST_SUITE_P(Clocks, PerfTimer, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "TimeStampCounter" : "RealTimeClock"; });

TEST(PerfTimerTicks, RealTimeTicksAreNanoseconds) {
  timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  const std::uint64_t before = static_cast<std::uint64_t>(now.tv_sec) * 1000000000ULL + now.tv_nsec;
  const std::uint64_t ticks = perf_timer::ticks(false);
  EXPECT_GE(ticks, before);
  EXPECT_LT(ticks - before, 1000000000u);
  const std::uint64_t first = perf_timer::ticks(true);
  EXPECT_LE(first, perf_timer::ticks(true));
}

}  // namespace
