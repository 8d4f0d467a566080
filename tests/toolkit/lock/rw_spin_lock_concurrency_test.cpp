#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "toolkit/lock/rw_spin_lock.h"

namespace {

using bex::lock::rw_spin_lock;
using namespace std::chrono_literals;

#if defined(__SANITIZE_THREAD__)
constexpr int kRounds = 10000;
#else
constexpr int kRounds = 50000;
#endif

void waitUntil(const std::function<bool()>& condition) {
  while (!condition()) {
    std::this_thread::sleep_for(100us);
  }
}

// Writers update two plain words together; readers must never see them apart, and no update may be
// lost. ThreadSanitizer reports any access the lock fails to order.
TEST(RwSpinLockConcurrency, WritersExcludeEveryoneAndReadersSeeWholeUpdates) {
  rw_spin_lock lock;
  long first = 0;
  long second = 0;
  std::atomic<long> tornReads{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < 3; ++w) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        lock.lock_write();
        ++first;
        ++second;
        lock.unlock_write();
      }
    });
  }
  for (int r = 0; r < 5; ++r) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        lock.lock_read();
        if (first != second) {
          tornReads.fetch_add(1);
        }
        lock.unlock_read();
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(tornReads.load(), 0);
  EXPECT_EQ(first, 3L * kRounds);
  EXPECT_EQ(lock.value(), 0u);
}

// Once a writer waits, a new reader waits too, although no writer holds the lock yet.
TEST(RwSpinLockConcurrency, WaitingWriterKeepsNewReadersOut) {
  rw_spin_lock lock;
  lock.lock_read();

  std::atomic<bool> writerIn{false};
  std::thread writer([&] {
    lock.lock_write();
    writerIn = true;
    waitUntil([&] { return !writerIn.load(); });
    lock.unlock_write();
  });
  waitUntil([&] { return lock.value() == (rw_spin_lock::kWriterWaits | 1u); });

  std::atomic<bool> lateReaderIn{false};
  std::thread lateReader([&] {
    lock.lock_read();
    lateReaderIn = true;
    lock.unlock_read();
  });
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(lateReaderIn.load());

  lock.unlock_read();
  waitUntil([&] { return writerIn.load(); });
  EXPECT_EQ(lock.value(), rw_spin_lock::kWriterHolds);
  EXPECT_FALSE(lateReaderIn.load());

  writerIn = false;
  writer.join();
  lateReader.join();
  EXPECT_TRUE(lateReaderIn.load());
  EXPECT_EQ(lock.value(), 0u);
}

}  // namespace
