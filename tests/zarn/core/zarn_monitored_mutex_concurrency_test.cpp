#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "toolkit/logger/capture_sink.h"
#include "zarn/core/zarn_monitored_mutex.h"
#include "zarn/core/zarn_thread_monitor.h"

namespace {

using bex::lock::monitored_mutex_lock;
using zarn::zarn_string;
using zarn::zarn_thread_monitor;

// Many threads take one lock every way there is; the plain counter it guards must come out exact, and each
// holder must see itself recorded as the owner.
TEST(MonitoredMutexConcurrency, ManyThreadsLockingKeepTheCountExact) {
  bex::log_capture_sink sink;
  zarn_thread_monitor::init();
  constexpr int kThreads = 8;
  constexpr int kRounds = 4000;
  monitored_mutex_lock lock;
  std::uint64_t counter = 0;
  std::atomic<int> wrongOwner{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      zarn_thread_monitor::monitored_thread record;
      zarn_thread_monitor::registerThread(zarn_string("locker"), 5, &record);
      const auto self = static_cast<std::uint64_t>(::gettid());
      for (int i = 0; i < kRounds; ++i) {
        switch ((i + t) % 5) {
          case 0:
            lock.lock();
            break;
          case 1:
            lock.lock(1);
            break;
          case 2:
            lock.lock_for(std::chrono::milliseconds(50));
            break;
          case 3:
            while (!lock.try_lock()) {
              std::this_thread::yield();
            }
            break;
          default:
            lock.lock_read();
            break;
        }
        if (lock.ownerThreadId() != self) {
          ++wrongOwner;
        }
        ++counter;
        lock.unlock();
        record.ping();
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(counter, std::uint64_t{kThreads} * kRounds);
  EXPECT_EQ(wrongOwner, 0);
  EXPECT_EQ(lock.ownerThreadId(), 0u);
  zarn_thread_monitor::terminate();
}

}  // namespace
