#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "toolkit/lock/lock_guard.h"
#include "toolkit/lock/mutex_lock.h"
#include "toolkit/lock/try_lock_guard.h"

namespace {

// After an early release another thread may take the lock before the guard's scope ends; the guard's
// destructor must not release that thread's hold.
TEST(LockGuardConcurrency, EarlyUnlockThenAnotherHolderKeepsTheLock) {
  bex::lock::mutex_lock mutex;
  std::atomic<int> stage{0};
  std::thread other([&] {
    while (stage.load() != 1) {
      std::this_thread::yield();
    }
    mutex.lock();
    stage = 2;
    while (stage.load() != 3) {
      std::this_thread::yield();
    }
    mutex.unlock();
  });

  {
    bex::lock::lock_guard guard(mutex);
    guard.unlock();
    stage = 1;
    while (stage.load() != 2) {
      std::this_thread::yield();
    }
  }
  {
    bex::lock::try_lock_guard probe(mutex);
    EXPECT_FALSE(probe.isLocked());
  }

  stage = 3;
  other.join();
  bex::lock::try_lock_guard probe(mutex);
  EXPECT_TRUE(probe.isLocked());
}

}  // namespace
