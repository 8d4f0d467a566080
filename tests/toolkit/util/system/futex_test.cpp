#include "toolkit/util/system/futex.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

namespace futex = bex::system::futex;

struct counting_futex {
  static inline int wakes = 0;
  static inline int lastCount = 0;
  static long wait(std::atomic<std::uint32_t>*, std::uint32_t, const timespec*) noexcept { return 0; }
  static long wake(std::atomic<std::uint32_t>*, int count) noexcept {
    ++wakes;
    lastCount = count;
    return 0;
  }
};

TEST(Futex, BumpAndWakeAllCallsTheKernelOnlyWhenASleeperAnnouncedItself) {
  std::atomic<std::uint32_t> word{6};
  futex::bumpAndWakeAll<counting_futex>(word);
  EXPECT_EQ(word.load(), 8u);
  EXPECT_EQ(counting_futex::wakes, 0);

  word.fetch_or(1u);
  futex::bumpAndWakeAll<counting_futex>(word);
  EXPECT_EQ(word.load(), 10u);
  EXPECT_EQ(counting_futex::wakes, 1);
  EXPECT_EQ(counting_futex::lastCount, INT_MAX);
}

TEST(Futex, SequenceWrapsWithoutTouchingTheSleeperBit) {
  std::atomic<std::uint32_t> word{0xFFFFFFFEu};
  futex::bumpAndWakeAll(word);
  EXPECT_EQ(word.load(), 0u);
}

TEST(Futex, KernelWaitRefusesAChangedWordAndTimesOut) {
  std::atomic<std::uint32_t> word{4};
  const timespec timeout{0, 1000000};
  errno = 0;
  EXPECT_EQ(futex::kernel_futex::wait(&word, 5, &timeout), -1);
  EXPECT_EQ(errno, EAGAIN);
  EXPECT_EQ(futex::kernel_futex::wait(&word, 4, &timeout), -1);
  EXPECT_EQ(errno, ETIMEDOUT);
  EXPECT_EQ(futex::kernel_futex::wake(&word, INT_MAX), 0);
}

}  // namespace
