#include "toolkit/util/atomic/spin_pause.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records each step as the number of pauses it made, or -1 for a yield.
struct counting_ops {
  static inline int pauses = 0;
  static inline int yields = 0;
  static inline bool tiny = false;
  static void relax() noexcept { ++pauses; }
  static void yield() noexcept { ++yields; }
  static bool isTiny() noexcept { return tiny; }
  static void reset(bool isTinyHost) {
    pauses = 0;
    yields = 0;
    tiny = isTinyHost;
  }
};

std::vector<int> steps(bex::basic_spin_pause<counting_ops>& backoff, int count) {
  std::vector<int> result;
  for (int i = 0; i < count; ++i) {
    const int pausesBefore = counting_ops::pauses;
    const int yieldsBefore = counting_ops::yields;
    backoff.pause();
    result.push_back(counting_ops::yields > yieldsBefore ? -1 : counting_ops::pauses - pausesBefore);
  }
  return result;
}

TEST(SpinPause, PausesDoubleUpToSixteenThenYield) {
  counting_ops::reset(false);
  bex::basic_spin_pause<counting_ops> backoff;
  EXPECT_EQ(steps(backoff, 8), (std::vector<int>{1, 2, 4, 8, 16, -1, -1, -1}));
  EXPECT_EQ(counting_ops::pauses, 31);
}

TEST(SpinPause, TinyHostYieldsFromTheFirstStep) {
  counting_ops::reset(true);
  bex::basic_spin_pause<counting_ops> backoff;
  EXPECT_EQ(steps(backoff, 3), (std::vector<int>{-1, -1, -1}));
  EXPECT_EQ(counting_ops::pauses, 0);
}

TEST(SpinPause, ZeroCounterDoesNothing) {
  counting_ops::reset(false);
  bex::basic_spin_pause<counting_ops> backoff(0);
  EXPECT_EQ(steps(backoff, 10), std::vector<int>(10, 0));
}

}  // namespace
