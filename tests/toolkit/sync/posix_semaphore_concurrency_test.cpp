#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "toolkit/sync/posix_semaphore.h"

namespace {

using bex::sync::posix_semaphore;

// Every post is taken exactly once by some waiter, none by a time-out.
TEST(PosixSemaphoreConcurrency, PostsFromOneThreadWakeWaitersOfAnother) {
  posix_semaphore semaphore;
  constexpr int kWaiters = 4;
  constexpr int kPostsEach = 200;
  std::atomic<int> taken{0};
  std::atomic<int> timeouts{0};
  std::vector<std::thread> waiters;
  for (int w = 0; w < kWaiters; ++w) {
    waiters.emplace_back([&] {
      for (int i = 0; i < kPostsEach; ++i) {
        if (semaphore.nanoWait(5000000000ULL) == posix_semaphore::kDecremented) {
          taken.fetch_add(1);
        } else {
          timeouts.fetch_add(1);
        }
      }
    });
  }
  for (int i = 0; i < kWaiters * kPostsEach; ++i) {
    ASSERT_TRUE(semaphore.post());
  }
  for (std::thread& waiter : waiters) {
    waiter.join();
  }
  EXPECT_EQ(taken.load(), kWaiters * kPostsEach);
  EXPECT_EQ(timeouts.load(), 0);
}

}  // namespace
