#include "toolkit/lock/spin_lock.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// A back-off whose steps are counted; a yield also clobbers errno (as a system call may) and, after a
// chosen number of steps, frees the lock as the holder on another thread would.
struct scripted_ops {
  static inline int pauses = 0;
  static inline int yields = 0;
  static inline bool tiny = false;
  static inline int stepsUntilRelease = 0;
  static inline void (*release)() = nullptr;

  static void relax() noexcept { ++pauses; }
  static void yield() noexcept {
    ++yields;
    errno = EINTR;
  }
  static bool isTiny() noexcept { return tiny; }

  static void reset(bool isTinyHost, int releaseAfter, void (*releaser)()) {
    pauses = 0;
    yields = 0;
    tiny = isTinyHost;
    stepsUntilRelease = releaseAfter;
    release = releaser;
  }
};

// Counts whole back-off steps and runs the scripted release; the pauses and yields themselves come from
// the toolkit's step.
struct scripted_backoff {
  bex::basic_spin_pause<scripted_ops> step;
  static inline int steps = 0;
  void pause() noexcept {
    step.pause();
    ++steps;
    if (--scripted_ops::stepsUntilRelease == 0) {
      scripted_ops::release();
    }
  }
};

template <typename T>
class SpinLockTest : public testing::Test {
 protected:
  using lock_type = bex::lock::spin_lock_impl<T, scripted_backoff>;
  static inline lock_type* held = nullptr;
  static void releaseHeld() { held->unlock(); }
};

using Widths = testing::Types<unsigned char, unsigned short, unsigned int, unsigned long>;
TYPED_TEST_SUITE(SpinLockTest, Widths);

TYPED_TEST(SpinLockTest, FreeLockIsTakenOnceAndReleasedByAnyStore) {
  typename TestFixture::lock_type lock;
  errno = 1234;
  lock.lock();
  EXPECT_EQ(errno, 1234);
  EXPECT_FALSE(lock.try_lock());
  lock.unlock();
  EXPECT_TRUE(lock.try_lock());
  lock.unlock();
}

TYPED_TEST(SpinLockTest, ContendedAcquisitionKeepsErrnoThroughYields) {
  typename TestFixture::lock_type lock;
  lock.lock();
  TestFixture::held = &lock;
  scripted_backoff::steps = 0;
  scripted_ops::reset(false, 8, &TestFixture::releaseHeld);

  errno = 4321;
  lock.lock();

  EXPECT_EQ(errno, 4321);
  EXPECT_EQ(scripted_backoff::steps, 8);
  EXPECT_EQ(scripted_ops::pauses, 31);  // 1 + 2 + 4 + 8 + 16, then yields
  EXPECT_EQ(scripted_ops::yields, 3);
  EXPECT_FALSE(lock.try_lock());
}

TYPED_TEST(SpinLockTest, TinyHostYieldsBeforeEveryRetryAndNeverPauses) {
  typename TestFixture::lock_type lock;
  lock.lock();
  TestFixture::held = &lock;
  scripted_backoff::steps = 0;
  scripted_ops::reset(true, 4, &TestFixture::releaseHeld);

  lock.lock();

  EXPECT_EQ(scripted_ops::pauses, 0);
  EXPECT_EQ(scripted_ops::yields, 4);
}

TYPED_TEST(SpinLockTest, WithoutErrnoVariantLeavesErrnoToTheCaller) {
  typename TestFixture::lock_type lock;
  lock.lock();
  TestFixture::held = &lock;
  scripted_backoff::steps = 0;
  scripted_ops::reset(true, 2, &TestFixture::releaseHeld);

  errno = 0;
  lock._spinWithoutErrno();

  EXPECT_EQ(errno, EINTR);
  EXPECT_FALSE(lock.try_lock());
}

}  // namespace
