#include "toolkit/lock/rw_spin_lock.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A back-off step that runs what the test scripts for it: stands in for the other threads, so the
// word's sequences can be followed on one thread.
struct scripted_backoff {
  static inline std::function<void()> onPause;
  void pause() noexcept { onPause(); }
};

using lock_type = bex::lock::basic_rw_spin_lock<scripted_backoff>;
constexpr std::uint32_t kHolds = lock_type::kWriterHolds;
constexpr std::uint32_t kWaits = lock_type::kWriterWaits;

TEST(RwSpinLock, ReadersCountAndWritersHoldBit31) {
  lock_type lock;
  lock.lock_read();
  lock.lock_read();
  EXPECT_EQ(lock.value(), 2u);
  lock.unlock_read();
  lock.unlock_read();
  EXPECT_EQ(lock.value(), 0u);
  lock.lock_write();
  EXPECT_EQ(lock.value(), kHolds);
  lock.unlock_write();
  EXPECT_EQ(lock.value(), 0u);
}

TEST(RwSpinLock, WaitingWriterAnnouncesItselfAndTakesTheLockWhenTheReaderLeaves) {
  lock_type lock;
  lock.lock_read();
  std::uint32_t seenWhileWaiting = 0;
  scripted_backoff::onPause = [&] {
    seenWhileWaiting = lock.value();
    lock.unlock_read();
  };
  lock.lock_write();
  EXPECT_EQ(seenWhileWaiting, kWaits | 1u);
  EXPECT_EQ(lock.value(), kHolds);  // taking the lock cleared the waiting bit
}

TEST(RwSpinLock, WriterReleaseKeepsAnotherWritersWaitingBit) {
  lock_type lock;
  lock.lock_write();
  std::uint32_t seenWhileWaiting = 0;
  std::uint32_t afterRelease = 0;
  scripted_backoff::onPause = [&] {
    seenWhileWaiting = lock.value();
    lock.unlock_write();
    afterRelease = lock.value();
  };
  lock.lock_write();
  EXPECT_EQ(seenWhileWaiting, kHolds | kWaits);
  EXPECT_EQ(afterRelease, kWaits);
  EXPECT_EQ(lock.value(), kHolds);
}

TEST(RwSpinLock, ReaderBacksOffWithoutCountingItselfWhileAWriterHolds) {
  lock_type lock;
  lock.lock_write();
  int pauses = 0;
  scripted_backoff::onPause = [&] {
    EXPECT_EQ(lock.value(), kHolds);
    if (++pauses == 2) {
      lock.unlock_write();
    }
  };
  lock.lock_read();
  EXPECT_EQ(pauses, 2);
  EXPECT_EQ(lock.value(), 1u);
}

}  // namespace
