#include "toolkit/lock/lock_guard.h"

#include <gtest/gtest.h>

#include "toolkit/lock/try_lock_guard.h"

namespace {

// Counts the calls a guard makes.
struct counting_lock {
  int locks = 0;
  int unlocks = 0;
  bool available = true;
  void lock() { ++locks; }
  bool try_lock() {
    ++locks;
    return available;
  }
  void unlock() { ++unlocks; }
};

TEST(LockGuard, LocksForItsScope) {
  counting_lock lock;
  {
    bex::lock::lock_guard guard(lock);
    EXPECT_TRUE(guard.isLocked());
    EXPECT_EQ(lock.locks, 1);
    EXPECT_EQ(lock.unlocks, 0);
  }
  EXPECT_EQ(lock.unlocks, 1);
}

TEST(LockGuard, EarlyUnlockReleasesOnceAndTheDestructorLeavesTheLockAlone) {
  counting_lock lock;
  {
    bex::lock::lock_guard guard(lock);
    guard.unlock();
    EXPECT_FALSE(guard.isLocked());
    EXPECT_EQ(lock.unlocks, 1);
    guard.unlock();
  }
  EXPECT_EQ(lock.unlocks, 1);
}

TEST(TryLockGuard, ReleasesOnlyWhatItTook) {
  struct Case {
    bool available;
    bool earlyUnlock;
    int unlocks;
  };
  for (const Case& c : {Case{true, false, 1}, Case{true, true, 1}, Case{false, false, 0}, Case{false, true, 0}}) {
    counting_lock lock;
    lock.available = c.available;
    {
      bex::lock::try_lock_guard guard(lock);
      EXPECT_EQ(guard.isLocked(), c.available);
      if (c.earlyUnlock) {
        guard.unlock();
        EXPECT_FALSE(guard.isLocked());
      }
    }
    EXPECT_EQ(lock.locks, 1);
    EXPECT_EQ(lock.unlocks, c.unlocks) << "available " << c.available << ", early unlock " << c.earlyUnlock;
  }
}

}  // namespace
