#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/errors/errors.h"
#include "toolkit/logger/capture_sink.h"
#include "toolkit/util/system/cpu.h"
#include "zarn/core/zarn_thread_monitor.h"
#include "zarn/engine/_zarn_thread_pool_impl.h"
#include "zarn/engine/zarn_thread_pool.h"

namespace {

using zarn::zarn_affinity_thread_pool;
using zarn::zarn_thread_pool;
using zarn::zarn_thread_pool_impl;

// How many times each task ran.
struct run_counts {
  explicit run_counts(std::size_t count) : runs(count) {}
  std::function<void()> task(std::size_t index) {
    return [this, index] { runs[index].fetch_add(1); };
  }
  bool eachRanOnce() const {
    for (const std::atomic<int>& run : runs) {
      if (run.load() != 1) return false;
    }
    return true;
  }
  std::vector<std::atomic<int>> runs;
};

TEST(ThreadPoolTest, EveryTaskFromConcurrentProducersRunsOnceBeforeWaitReturns) {
  for (const unsigned long threadCount : {1ul, 4ul}) {
    SCOPED_TRACE(threadCount);
    constexpr std::size_t perProducer = 2000;
    constexpr std::size_t producers = 3;
    run_counts counts(perProducer * producers);
    zarn_thread_pool pool;
    pool.start("test pool", "ZARN:TEST", threadCount);
    std::vector<std::thread> threads;
    for (std::size_t p = 0; p < producers; ++p) {
      threads.emplace_back([&, p] {
        for (std::size_t i = 0; i < perProducer; ++i) pool.enqueue(counts.task(p * perProducer + i));
      });
    }
    for (std::thread& thread : threads) thread.join();
    pool.wait();
    EXPECT_TRUE(counts.eachRanOnce());
    pool.stop();
  }
}

TEST(ThreadPoolTest, StopRunsEveryQueuedTaskIncludingTasksQueuedByTasks) {
  constexpr std::size_t count = 500;
  run_counts counts(2 * count);
  {
    zarn_thread_pool shared;
    shared.start("test pool", "ZARN:TEST", 3);
    for (std::size_t i = 0; i < count; ++i) {
      shared.enqueue([&, i] {
        std::this_thread::sleep_for(std::chrono::microseconds(20));
        shared.enqueue(counts.task(count + i));
        counts.runs[i].fetch_add(1);
      });
    }
    shared.stop();
    EXPECT_TRUE(counts.eachRanOnce());
  }
  run_counts keyed(2 * count);
  zarn_affinity_thread_pool affinity;
  affinity.start("test pool", "ZARN:TEST", 4);
  for (std::size_t i = 0; i < count; ++i) {
    // Each task queues a follow-up for the worker before it, which the drain may already have passed.
    affinity.enqueue(i, [&, i] {
      affinity.enqueue(i + 3, keyed.task(count + i));
      keyed.runs[i].fetch_add(1);
    });
  }
  affinity.stop();
  EXPECT_TRUE(keyed.eachRanOnce());
}

TEST(ThreadPoolTest, TasksOfOneKeyRunOnOneWorkerInQueueOrderNeverOverlapping) {
  constexpr unsigned long keys = 8;
  constexpr std::size_t perKey = 500;
  std::vector<std::atomic<int>> inFlight(keys);
  std::vector<std::vector<std::size_t>> order(keys);
  std::vector<std::atomic<pthread_t>> worker(keys);
  std::atomic<int> overlaps{0};
  std::atomic<int> moved{0};
  zarn_affinity_thread_pool pool;
  pool.start("test pool", "ZARN:TEST", 4);
  std::vector<std::thread> producers;
  for (unsigned long key = 0; key < keys; ++key) {
    producers.emplace_back([&, key] {
      for (std::size_t i = 0; i < perKey; ++i) {
        pool.enqueue(key, [&, key, i] {
          if (inFlight[key].fetch_add(1) != 0) overlaps.fetch_add(1);
          pthread_t expected{};
          if (!worker[key].compare_exchange_strong(expected, pthread_self()) && expected != pthread_self()) {
            moved.fetch_add(1);
          }
          order[key].push_back(i);
          inFlight[key].fetch_sub(1);
        });
      }
    });
  }
  for (std::thread& producer : producers) producer.join();
  pool.wait();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(moved.load(), 0);
  for (unsigned long key = 0; key < keys; ++key) {
    ASSERT_EQ(order[key].size(), perKey);
    for (std::size_t i = 0; i < perKey; ++i) ASSERT_EQ(order[key][i], i) << "key " << key;
  }
  // Keys 0 and 4 share worker 0 of four.
  EXPECT_EQ(worker[0].load(), worker[4].load());
  pool.stop();
}

TEST(ThreadPoolTest, AThrowingTaskIsLoggedCountedAndItsWorkerRunsTheTasksBehindIt) {
  bex::log_capture_sink sink;
  constexpr std::size_t count = 200;
  run_counts counts(count);
  zarn_thread_pool shared;
  shared.start("test pool", "ZARN:TEST", 1);
  zarn_affinity_thread_pool affinity;
  affinity.start("test pool", "ZARN:TEST", 2);
  for (std::size_t i = 0; i < count; ++i) {
    if (i % 10 == 0) {
      shared.enqueue([] { throw std::runtime_error("task failed"); });
      affinity.enqueue(i, [] { throw 7; });
    }
    if (i % 2 == 0) {
      shared.enqueue(counts.task(i));
    } else {
      affinity.enqueue(i, counts.task(i));
    }
  }
  shared.wait();
  affinity.wait();
  EXPECT_TRUE(counts.eachRanOnce());
  const std::vector<std::string> texts = sink.texts(bex::errors::E300004);
  ASSERT_EQ(texts.size(), 2 * count / 10);
  EXPECT_EQ(std::count(texts.begin(), texts.end(),
                       "An ZARN created thread encountered an unexpected exception: task failed\n"),
            static_cast<std::ptrdiff_t>(count / 10));
  shared.stop();
  affinity.stop();
}

TEST(ThreadPoolTest, LifecycleWithoutWorkers) {
  run_counts counts(3);
  zarn_thread_pool pool;
  // Without an implementation every call is a no-op and a task queued now is dropped.
  pool.wait();
  pool.stop();
  pool.enqueue(counts.task(0));
  pool.start("test pool", "ZARN:TEST", 2);
  pool.wait();
  EXPECT_EQ(counts.runs[0].load(), 0);
  pool.stop();
  pool.wait();
  pool.stop();
  // A stopped shared pool keeps the task for its next run.
  pool.enqueue(counts.task(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(counts.runs[1].load(), 0);
  pool.start("test pool", "ZARN:TEST", 2);
  pool.wait();
  EXPECT_EQ(counts.runs[1].load(), 1);
  pool.stop();

  zarn_affinity_thread_pool affinity;
  affinity.enqueue(3, counts.task(2));
  affinity.start("test pool", "ZARN:TEST", 2);
  affinity.stop();
  // A stopped affinity pool has no worker to key the task to: it is ignored.
  affinity.enqueue(3, counts.task(2));
  affinity.wait();
  affinity.start("test pool", "ZARN:TEST", 3);
  affinity.wait();
  affinity.stop();
  EXPECT_EQ(counts.runs[2].load(), 0);
}

TEST(ThreadPoolTest, StartingAStartedPoolChangesNothingAndZeroMeansOneWorkerPerCore) {
  std::uint64_t& cores = bex::system::cpu::_cpu_detail::facts().info.physicalCoreCount;
  const std::uint64_t savedCores = cores;
  // Before the processor facts are read the count is 0; the pool still gets a worker.
  for (const std::uint64_t coreCount : {std::uint64_t{3}, std::uint64_t{0}}) {
    SCOPED_TRACE(coreCount);
    cores = coreCount;
    zarn_thread_pool_impl pool(false);
    pool.start("first", "ZARN:FIRST", 0);
    const std::uint64_t expected = std::max<std::uint64_t>(coreCount, 1);
    EXPECT_EQ(pool.threadCount(), expected);
    pool.start("second", "ZARN:SECOND", 1);
    EXPECT_EQ(pool.name(), "first");
    EXPECT_EQ(pool.threadName(), "ZARN:FIRST");
    EXPECT_EQ(pool.threadCount(), expected);
    pool.stop();
    EXPECT_EQ(pool.threadCount(), 0u);
    EXPECT_EQ(pool.name(), "");
    pool.start("second", "ZARN:SECOND", 2);
    EXPECT_EQ(pool.threadCount(), 2u);
    EXPECT_EQ(pool.name(), "second");
  }
  cores = savedCores;
}

TEST(ThreadPoolTest, WorkersCarryThePoolsNamesWithTheirIndex) {
  zarn::zarn_thread_monitor::init();
  {
    zarn_affinity_thread_pool pool;
    pool.start("test pool", "ZARN:NAMED", 3);
    std::vector<std::string> systemNames(3);
    std::vector<std::string> monitorNames(3);
    for (unsigned long key = 0; key < 3; ++key) {
      pool.enqueue(key, [&, key] {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        systemNames[key] = name;
        monitorNames[key] = zarn::zarn_thread_monitor::threadName().c_str();
      });
    }
    pool.wait();
    pool.stop();
    EXPECT_EQ(systemNames, (std::vector<std::string>{"ZARN:NAMED0", "ZARN:NAMED1", "ZARN:NAMED2"}));
    EXPECT_EQ(monitorNames, (std::vector<std::string>{"test pool worker thread 0", "test pool worker thread 1",
                                                      "test pool worker thread 2"}));
  }
  zarn::zarn_thread_monitor::terminate();
}

TEST(ThreadPoolTest, DestroyingARunningPoolRunsItsQueuedTasksFirst) {
  constexpr std::size_t count = 300;
  run_counts counts(count);
  {
    auto pool = std::make_unique<zarn_thread_pool>();
    pool->start("test pool", "ZARN:TEST", 2);
    for (std::size_t i = 0; i < count; ++i) {
      pool->enqueue([&counts, i] {
        std::this_thread::sleep_for(std::chrono::microseconds(10));
        counts.runs[i].fetch_add(1);
      });
    }
  }
  EXPECT_TRUE(counts.eachRanOnce());
}

}  // namespace
