#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "toolkit/util/thread.h"
#include "zarn/engine/zarn_thread_start_barrier.h"

namespace {

using zarn::zarn_thread_start_barrier;

// Until `done` holds, polling; bounded so that a broken barrier fails the test instead of hanging it.
template <typename Done>
bool eventually(Done done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(ThreadStartBarrierTest, OneThreadAndTheStarterReleaseEachOtherInEitherOrder) {
  for (const bool threadFirst : {true, false}) {
    SCOPED_TRACE(threadFirst ? "thread arrives first" : "starter arrives first");
    zarn_thread_start_barrier barrier(1, 0);
    std::atomic<bool> mayArrive{threadFirst};
    std::atomic<bool> released{false};
    bex::thread worker;
    barrier.start(worker, [&] {
      while (!mayArrive.load()) std::this_thread::yield();
      barrier.wait();
      released = true;
    });
    std::thread releaser;
    if (threadFirst) {
      ASSERT_TRUE(eventually([&] { return barrier.arrived() == 1; }));
    } else {
      releaser = std::thread([&] {
        EXPECT_TRUE(eventually([&] { return barrier.arrived() == 1; }));
        mayArrive = true;
      });
    }
    barrier.waitForThreads();
    EXPECT_EQ(barrier.passed(), 2u);
    if (releaser.joinable()) releaser.join();
    worker.join();
    EXPECT_TRUE(released);
  }
}

TEST(ThreadStartBarrierTest, EarlyThreadsSleepUntilTheStarterArrives) {
  constexpr std::uint64_t count = 3;
  zarn_thread_start_barrier barrier(count, 0);
  std::atomic<int> passedWait{0};
  std::vector<bex::thread> workers(count);
  for (bex::thread& worker : workers) {
    barrier.start(worker, [&] {
      barrier.wait();
      ++passedWait;
    });
  }
  ASSERT_TRUE(eventually([&] { return barrier.arrived() == count; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(passedWait.load(), 0);
  EXPECT_EQ(barrier.passed(), 0u);

  barrier.waitForThreads();
  EXPECT_EQ(barrier.passed(), count + 1);
  for (bex::thread& worker : workers) worker.join();
  EXPECT_EQ(passedWait.load(), static_cast<int>(count));
}

// Many short batches, each barrier destroyed as soon as the starter returns: a participant that still
// touched it afterwards would show up under the sanitizers.
TEST(ThreadStartBarrierTest, BatchesReleaseEveryParticipantBeforeTheBarrierGoes) {
  constexpr std::uint64_t count = 4;
  std::vector<bex::thread> workers(count);
  std::atomic<std::uint64_t> setUp{0};
  for (int round = 0; round < 100; ++round) {
    {
      zarn_thread_start_barrier barrier(count, 64 * 1024);
      for (bex::thread& worker : workers) {
        barrier.start(worker, [&] {
          ++setUp;
          barrier.wait();
        });
      }
      barrier.waitForThreads();
      ASSERT_EQ(setUp.load(), count * static_cast<std::uint64_t>(round + 1));
    }
    for (bex::thread& worker : workers) worker.join();
  }
}

}  // namespace
