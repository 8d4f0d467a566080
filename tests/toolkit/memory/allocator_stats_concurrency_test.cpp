#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "toolkit/memory/allocator_stats.h"

namespace {

using bex::allocator_stats;

TEST(AllocatorStatsConcurrency, ConcurrentFirstInitsCreateOneObject) {
  constexpr int kThreads = 8;
  std::atomic<int> ready{0};
  std::vector<bex::alloc_stats_impl*> seen(kThreads, nullptr);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) {
        std::this_thread::yield();
      }
      allocator_stats::init();
      seen[t] = allocator_stats::instance();
      EXPECT_TRUE(seen[t]->isActive());
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  ASSERT_NE(seen[0], nullptr);
  for (bex::alloc_stats_impl* impl : seen) {
    EXPECT_EQ(impl, seen[0]);
  }
}

}  // namespace
