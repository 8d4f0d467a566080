#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "toolkit/util/atomic/atomic.h"

namespace {

// spin_wait as the contended acquire of a lock word: every increment of the plain counter happens under
// the lock, so none is lost and ThreadSanitizer sees no race.
TEST(AtomicConcurrency, SpinWaitTakesALockWord) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 2000;
  bex::atomic<unsigned char> lock(0);
  std::uint64_t guarded = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        lock.spin_wait(0, 1);
        ++guarded;
        lock.store(0);
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(guarded, std::uint64_t{kThreads} * kRounds);
}

// A waiter sees data published before the value it waits for.
TEST(AtomicConcurrency, SpinWhileWaitsForAnotherThread) {
  bex::atomic<unsigned long> stage(0);
  std::uint64_t payload = 0;
  std::thread producer([&] {
    payload = 42;
    stage.store(1);
    stage.spin_while_less_than(2);
    payload = 43;
    stage.store(3);
  });
  EXPECT_EQ(stage.spin_while_equal(0), 1u);
  EXPECT_EQ(payload, 42u);
  stage.store(2);
  EXPECT_EQ(stage.spin_while_not_equal(3), 3u);
  EXPECT_EQ(payload, 43u);
  producer.join();
}

TEST(AtomicConcurrency, CountersLoseNoUpdate) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 20000;
  bex::atomic<unsigned long> counter(0);
  bex::atomic<unsigned long> bits(0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        ++counter;
        counter.fetch_and_add(2);
        counter -= 1;
      }
      bits.fetch_and_set_bit(static_cast<unsigned>(t));
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(counter.load(), 2UL * kThreads * kRounds);
  EXPECT_EQ(bits.load(), (1UL << kThreads) - 1);
}

}  // namespace
