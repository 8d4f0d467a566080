#include "toolkit/sync/posix_semaphore.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using bex::sync::deadlineAfter;
using bex::sync::posix_semaphore;

TEST(PosixSemaphore, DeadlineCarriesWholeSecondsOutOfTheNanosecondField) {
  struct Case {
    timespec now;
    std::uint64_t nanoseconds;
    timespec deadline;
  };
  const Case cases[] = {
      {{100, 700000000}, 1500000000, {102, 200000000}},
      {{100, 0}, 0, {100, 0}},
      {{5, 999999999}, 1, {6, 0}},
      {{5, 999999999}, 999999999, {6, 999999998}},
      {{0, 250000000}, 3000000000ULL * 1000, {3000, 250000000}},
  };
  for (const Case& c : cases) {
    const timespec deadline = deadlineAfter(c.now, c.nanoseconds);
    EXPECT_EQ(deadline.tv_sec, c.deadline.tv_sec) << c.now.tv_sec << "." << c.now.tv_nsec << " + " << c.nanoseconds;
    EXPECT_EQ(deadline.tv_nsec, c.deadline.tv_nsec) << c.now.tv_sec << "." << c.now.tv_nsec << " + " << c.nanoseconds;
  }
}

TEST(PosixSemaphore, PostedSemaphoreIsTakenAtOnceAndOnlyOnce) {
  posix_semaphore semaphore;
  EXPECT_TRUE(semaphore.post());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(semaphore.nanoWait(5000000000ULL), posix_semaphore::kDecremented);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(semaphore.nanoWait(0), posix_semaphore::kTimedOut);
}

TEST(PosixSemaphore, WaitTimesOutAfterTheGivenTime) {
  posix_semaphore semaphore;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(semaphore.nanoWait(5000000), posix_semaphore::kTimedOut);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5));
}

}  // namespace
