#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <barrier>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/util/time_value.h"
#include "zarn/core/zarn_iso_timestamp.h"

namespace {

using zarn::zarn_iso_timestamp;

constexpr int kThreads = 8;

// A clock shared by all threads that advances one microsecond every 16 readings, read on some threads
// 3 microseconds behind, as clocks of different processors may be: many readings fall in the same
// microsecond and the lagging threads often read a time that another thread has already handed out.
std::atomic<std::int64_t> g_readings{0};
thread_local std::int64_t t_lagMicroseconds = 0;

int skewedClock(clockid_t, timespec* time) {
  const std::int64_t microseconds = 1709210096000000 + g_readings.fetch_add(1) / 16 - t_lagMicroseconds;
  *time = timespec{microseconds / 1000000, microseconds % 1000000 * 1000};
  return 0;
}

// Once one thread has been handed a transaction time and said so, no later call on any thread may return
// an earlier one.
TEST(ZarnIsoTimestampConcurrency, TransactionTimeIsMonotonicAcrossThreads) {
  constexpr int kCalls = 200000;
  zarn_iso_timestamp::init();
  zarn_iso_timestamp::setClock(&skewedClock);
  std::atomic<std::int64_t> published{0};
  std::atomic<int> backwards{0};
  std::barrier start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      t_lagMicroseconds = (t % 2) * 3;
      start.arrive_and_wait();
      for (int i = 0; i < kCalls; ++i) {
        const std::int64_t before = published.load(std::memory_order_acquire);
        const std::int64_t issued = zarn_iso_timestamp::txNow();
        if (issued < before) backwards.fetch_add(1);
        std::int64_t seen = before;
        while (issued > seen && !published.compare_exchange_weak(seen, issued, std::memory_order_acq_rel)) {
        }
      }
      zarn_iso_timestamp::threadTerminate();
    });
  }
  for (auto& thread : threads) thread.join();
  zarn_iso_timestamp::setClock(nullptr);
  zarn_iso_timestamp::terminate();
  EXPECT_EQ(backwards.load(), 0);
  EXPECT_GT(published.load(), bex::time_value::fromUnix(1709210096, 0));
}

// Threads that all make their caches (and the manager) at once, format, read the clock and end, while the
// manager's set changes under its mutex; then terminate frees what the threads left behind.
TEST(ZarnIsoTimestampConcurrency, ConcurrentFirstCallersMakeTheirOwnCaches) {
  for (int round = 0; round < 20; ++round) {
    std::barrier start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        start.arrive_and_wait();
        char buffer[32];
        const std::int64_t value = bex::time_value::fromUnix(1709210096 + t % 4, 0);
        const std::size_t written = zarn_iso_timestamp::serialize(buffer, sizeof buffer, value);
        EXPECT_EQ(std::string(buffer, written), "20240229T1234" + std::to_string(56 + t % 4) + ".000000Z");
        EXPECT_EQ(zarn_iso_timestamp::serializeLocal(buffer, sizeof buffer, value), 22U);
        EXPECT_GT(zarn_iso_timestamp::now(), value);
        if (t % 2 == 0) zarn_iso_timestamp::threadTerminate();  // the others leave theirs for terminate
      });
    }
    for (auto& thread : threads) thread.join();
    zarn_iso_timestamp::terminate();
  }
}

}  // namespace
