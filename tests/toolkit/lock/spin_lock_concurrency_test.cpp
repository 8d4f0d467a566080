#include <gtest/gtest.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "toolkit/lock/spin_lock.h"

namespace {

#if defined(__SANITIZE_THREAD__)
constexpr int kIncrements = 20000;
#else
constexpr int kIncrements = 100000;
#endif
constexpr int kThreads = 8;

template <typename T>
class SpinLockConcurrencyTest : public testing::Test {};

using Widths = testing::Types<unsigned char, unsigned short, unsigned int, unsigned long>;
TYPED_TEST_SUITE(SpinLockConcurrencyTest, Widths);

// The counters are plain words: any overlap of critical sections loses increments, and ThreadSanitizer
// reports the race.
TYPED_TEST(SpinLockConcurrencyTest, ExcludesEveryOtherHolder) {
  bex::lock::spin_lock_impl<TypeParam> lock;
  long counter = 0;
  long shadow = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kIncrements; ++i) {
        lock.lock();
        ++counter;
        shadow = counter;
        lock.unlock();
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(counter, long{kThreads} * kIncrements);
  EXPECT_EQ(shadow, counter);
}

TEST(SpinLockConcurrency, ContendedAcquisitionKeepsEachThreadsErrno) {
  bex::lock::spin_lock_impl<unsigned long> lock;
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kIncrements / 10; ++i) {
        const int mine = 1000 + t * 100000 + i;
        errno = mine;
        lock.lock();
        if (errno != mine) {
          ++mismatches[t];
        }
        // Holding a while makes the others back off into yields.
        for (int spin = 0; spin < 50; ++spin) {
          __builtin_ia32_pause();
        }
        lock.unlock();
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));
}

}  // namespace
