#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "toolkit/util/system/time.h"
#include "zarn/engine/_zarn_dynamic_work_engine_impl.h"
#include "zarn/engine/zarn_dynamic_work_engine.h"
#include "zarn/engine/zarn_global.h"

namespace {

using zarn::zarn_dynamic_work_engine;
using zarn::_zarn_dynamic_work_engine_detail::_zarn_dynamic_work_engine_impl;

// Microseconds since the first reading, passed off as ticks of a 1 kHz counter: every real microsecond
// counts as a millisecond, so the engine's seconds between evaluations pass in milliseconds.
std::uint64_t fastClock() noexcept {
  static const auto origin = std::chrono::steady_clock::now();
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - origin).count());
}

class DynamicWorkEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _savedFrequency = bex::system::time::g_ticksPerSecond;
    bex::system::time::setFrequency(1000);
  }
  void TearDown() override {
    bex::system::time::setFrequency(_savedFrequency);
    zarn::zarn_global::instance::g_isShutdownInitiated = false;
  }

  // How often each item was finished, and by which workers.
  struct tally {
    explicit tally(std::uint64_t count) : finished(count), workers(count) {}
    std::vector<std::atomic<int>> finished;
    std::vector<std::atomic<std::uint64_t>> workers;
  };

 private:
  std::uint64_t _savedFrequency = 0;
};

TEST_F(DynamicWorkEngineTest, EveryItemIsFinishedExactlyOnceByTheWorkerThatClaimedIt) {
  for (const unsigned long threadCount : {1ul, 2ul, 4ul, 8ul}) {
    SCOPED_TRACE(threadCount);
    constexpr std::uint64_t count = 3000;
    tally seen(count);
    std::vector<std::atomic<std::uint64_t>> lastWorker(count);
    zarn_dynamic_work_engine engine("test", "ZARN:TEST", 2, threadCount);
    // Every third item asks to be called again once; it must come back to the same worker.
    std::vector<std::atomic<int>> calls(count);
    engine.execute(count,
                   [&](unsigned long worker, unsigned long item) {
                     EXPECT_LT(worker, threadCount);
                     const int call = calls[item].fetch_add(1);
                     if (call > 0) {
                       EXPECT_EQ(lastWorker[item].load(), worker);
                     }
                     lastWorker[item] = worker;
                     if (item % 3 == 0 && call == 0) return false;
                     seen.finished[item].fetch_add(1);
                     return true;
                   },
                   {});
    for (std::uint64_t item = 0; item < count; ++item) ASSERT_EQ(seen.finished[item].load(), 1) << item;
  }
}

TEST_F(DynamicWorkEngineTest, AnEmptyJobCallsNothingAndAnEngineRunsJobsAgain) {
  zarn_dynamic_work_engine engine("test", "ZARN:TEST", 2, 4);
  std::atomic<int> calls{0};
  const auto work = [&](unsigned long, unsigned long) {
    calls.fetch_add(1);
    return true;
  };
  engine.execute(0, work, {});
  EXPECT_EQ(calls.load(), 0);
  for (int job = 0; job < 3; ++job) engine.execute(100, work, {});
  EXPECT_EQ(calls.load(), 300);
}

// Workers above the limit never work while every change of the limit is refused.
TEST_F(DynamicWorkEngineTest, ARefusedResizeKeepsWorkersAboveTheLimitParked) {
  _zarn_dynamic_work_engine_impl engine("test", "ZARN:TEST", 2, 4, &fastClock);
  std::atomic<int> asked{0};
  std::atomic<std::uint64_t> highestWorker{0};
  engine.execute(
      4000,
      [&](unsigned long worker, unsigned long) {
        std::uint64_t seen = highestWorker.load();
        while (worker > seen && !highestWorker.compare_exchange_weak(seen, worker)) {
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        return true;
      },
      [&](unsigned long current, unsigned long proposed) {
        EXPECT_EQ(current, 2u);
        EXPECT_NE(proposed, current);
        asked.fetch_add(1);
        return false;
      });
  EXPECT_GT(asked.load(), 0) << "the controller never evaluated";
  EXPECT_EQ(highestWorker.load(), 1u);
  EXPECT_EQ(engine.activeLimit(), 2u);
}

// An accepted proposal wakes parked workers, who then take items.
TEST_F(DynamicWorkEngineTest, AnAcceptedResizeLetsMoreWorkersRun) {
  _zarn_dynamic_work_engine_impl engine("test", "ZARN:TEST", 2, 4, &fastClock);
  std::mutex mutex;
  std::vector<std::pair<unsigned long, unsigned long>> changes;
  std::atomic<bool> aboveTwoWorked{false};
  engine.execute(
      4000,
      [&](unsigned long worker, unsigned long) {
        if (worker >= 2) aboveTwoWorked = true;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        return true;
      },
      [&](unsigned long current, unsigned long proposed) {
        const std::lock_guard<std::mutex> lock(mutex);
        changes.emplace_back(current, proposed);
        return true;
      });
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes.front(), std::make_pair(2ul, 3ul)) << "only level 2 is measured at first";
  EXPECT_TRUE(aboveTwoWorked.load());
  EXPECT_GE(engine.activeLimit(), 2u);
}

// Once shutdown begins, workers (parked ones too) leave before their next call and execute returns; no
// item is finished twice. A worker may already be past its check when the flag rises: at most one call
// each follows it.
TEST_F(DynamicWorkEngineTest, ShutdownEndsTheJobBeforeTheNextCall) {
  zarn_dynamic_work_engine engine("test", "ZARN:TEST", 2, 4);
  constexpr std::uint64_t count = 1000000;
  auto finished = std::make_unique<std::vector<std::atomic<int>>>(count);
  std::atomic<std::uint64_t> done{0};
  std::atomic<int> callsAfterShutdown{0};
  engine.execute(count,
                 [&](unsigned long, unsigned long item) {
                   if (zarn::zarn_global::instance::g_isShutdownInitiated.load()) callsAfterShutdown.fetch_add(1);
                   (*finished)[item].fetch_add(1);
                   if (done.fetch_add(1) == 500) zarn::zarn_global::instance::g_isShutdownInitiated = true;
                   return true;
                 },
                 {});
  EXPECT_LT(done.load(), count);
  EXPECT_LE(callsAfterShutdown.load(), 4);
  for (std::uint64_t item = 0; item < count; ++item) ASSERT_LE((*finished)[item].load(), 1) << item;
}

}  // namespace
