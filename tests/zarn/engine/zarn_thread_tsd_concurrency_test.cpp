#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "zarn/engine/zarn_thread_tsd.h"

namespace zarn {
namespace {

using tsd = zarn_thread_tsd;

void* tag(std::uintptr_t n) { return reinterpret_cast<void*>(n); }

// Gives the calling thread a slot array and, for some threads, an overflow table with values in it.
void useSlots(std::uint64_t fastKey, std::uint64_t slowKeys) {
  tsd::get(fastKey);
  tsd::set(fastKey, tag(fastKey + 1));
  for (std::uint64_t i = 0; i < slowKeys; ++i) {
    tsd::get(tsd::kFastKeyCount + i);
    tsd::set(tsd::kFastKeyCount + i, tag(i + 1));
  }
  EXPECT_EQ(tsd::get(fastKey), tag(fastKey + 1));
}

TEST(ZarnThreadTsdConcurrency, ThreadsEndingTogetherEachFreeTheirOwnStorage) {
  tsd::init();
  const std::uint64_t registeredBefore = tsd::registered_count();
  std::vector<std::thread> threads;
  for (std::uint64_t t = 0; t < 16; ++t) {
    threads.emplace_back([t] { useSlots(tsd::create_key(), t % 2 == 0 ? 50 : 0); });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(tsd::registered_count(), registeredBefore);
  tsd::terminate();
}

// Threads end before, while and after terminate runs; each array is freed once, by its thread's end or
// by terminate, and nothing touches the registry after terminate destroyed it.
TEST(ZarnThreadTsdConcurrency, ThreadsEndWhileTerminateRuns) {
  constexpr int kRounds = 20;
  constexpr std::uint64_t kThreads = 12;
  for (int round = 0; round < kRounds; ++round) {
    tsd::init();
    std::atomic<std::uint64_t> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (std::uint64_t t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        useSlots(t, t % 3 == 0 ? 30 : 0);
        ready.fetch_add(1);
        while (!go.load()) std::this_thread::yield();
        for (std::uint64_t spin = 0; spin < t * 50; ++spin) std::this_thread::yield();
      });
    }
    while (ready.load() != kThreads) std::this_thread::yield();
    go.store(true);
    tsd::terminate();
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(tsd::state(), 0);
  }
}

// Threads keep starting and ending, each using the slots while the component runs, while the main
// thread cycles init and terminate; a thread uses the slots only inside a running period it holds open.
TEST(ZarnThreadTsdConcurrency, ThreadsStartAndEndAcrossInitTerminateCycles) {
  constexpr int kCycles = 10;
  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> users{0};
  std::atomic<bool> running{false};
  std::vector<std::thread> spawners;
  for (int s = 0; s < 4; ++s) {
    spawners.emplace_back([&, s] {
      while (!stop.load()) {
        std::thread([&, s] {
          users.fetch_add(1);
          if (running.load()) useSlots(static_cast<std::uint64_t>(s), s % 2 == 0 ? 10 : 0);
          users.fetch_sub(1);
        }).join();
      }
    });
  }
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    tsd::init();
    running.store(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    running.store(false);
    while (users.load() != 0) std::this_thread::yield();
    tsd::terminate();
  }
  stop.store(true);
  for (std::thread& spawner : spawners) spawner.join();
  EXPECT_EQ(tsd::state(), 0);
}

}  // namespace
}  // namespace zarn
