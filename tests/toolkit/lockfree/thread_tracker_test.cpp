#include "toolkit/lockfree/thread_tracker.h"

#include <gtest/gtest.h>
#include <linux/membarrier.h>

#include <vector>

namespace {

namespace tracker = bex::lockfree::_lf_thread_tracker_detail;

struct counted_structure {};
using counted_tracker = tracker::lf_thread_tracker_impl<counted_structure>;

TEST(ThreadTracker, CounterRunsThreeFiveSevenNine) {
  int structure = 0;
  EXPECT_EQ(counted_tracker::counter(), 0u);
  const std::uint64_t exit1 = counted_tracker::enter(&structure);
  EXPECT_EQ(counted_tracker::counter(), 3u);
  counted_tracker::leave(exit1);
  EXPECT_EQ(counted_tracker::counter(), 5u);
  const std::uint64_t exit2 = counted_tracker::enter(&structure);
  EXPECT_EQ(counted_tracker::counter(), 7u);
  counted_tracker::leave(exit2);
  EXPECT_EQ(counted_tracker::counter(), 9u);
}

struct idle_structure {};
using idle_tracker = tracker::lf_thread_tracker_impl<idle_structure>;

TEST(ThreadTracker, WaitWithNobodyInsideReturnsAfterOnePass) {
  int structure = 0;
  idle_tracker::wait(reinterpret_cast<std::uintptr_t>(&structure));  // nobody registered yet
  idle_tracker::leave(idle_tracker::enter(&structure));
  idle_tracker::wait(reinterpret_cast<std::uintptr_t>(&structure));
  EXPECT_EQ(idle_tracker::_waitInfo.activeRecordCount(), 1u);
}

// The caller is inside another instance, and inside an instance of another type: neither delays it.
TEST(ThreadTracker, WaitIgnoresOtherInstancesAndOtherTypes) {
  int x = 0;
  int y = 0;
  const std::uint64_t insideY = idle_tracker::enter(&y);
  const std::uint64_t insideX = counted_tracker::enter(&x);
  idle_tracker::wait(reinterpret_cast<std::uintptr_t>(&x));
  counted_tracker::leave(insideX);
  idle_tracker::leave(insideY);
}

// The membarrier probe: the commands issued, and each way the kernel can refuse.
struct fake_membarrier {
  static inline long queryResult = 0;
  static inline long registerResult = 0;
  static inline std::vector<int> commands;
  static long call(int command, unsigned int flags, int cpuId) noexcept {
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(cpuId, 0);
    commands.push_back(command);
    return command == MEMBARRIER_CMD_QUERY ? queryResult : registerResult;
  }
};

TEST(ThreadTrackerFence, MembarrierIsUsedOnlyWhenOfferedAndRegistered) {
  struct Case {
    long query;
    long registration;
    bool usable;
    std::size_t calls;
  };
  const long offered = MEMBARRIER_CMD_PRIVATE_EXPEDITED | MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED;
  const Case cases[] = {
      {offered, 0, true, 2},
      {-1, 0, false, 1},                     // no membarrier, or denied by a seccomp filter
      {MEMBARRIER_CMD_GLOBAL, 0, false, 1},  // an old kernel without the expedited command
      {offered, -1, false, 2},               // registration refused
  };
  for (const Case& c : cases) {
    fake_membarrier::queryResult = c.query;
    fake_membarrier::registerResult = c.registration;
    fake_membarrier::commands.clear();
    EXPECT_EQ(tracker::registerExpeditedMembarrier(&fake_membarrier::call), c.usable)
        << c.query << " " << c.registration;
    ASSERT_EQ(fake_membarrier::commands.size(), c.calls);
    EXPECT_EQ(fake_membarrier::commands[0], MEMBARRIER_CMD_QUERY);
    if (c.calls == 2) {
      EXPECT_EQ(fake_membarrier::commands[1], MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED);
    }
  }
}

TEST(ThreadTrackerFence, ProcessChoiceIsFixedAndMatchesTheEntryFlag) {
  const bool usable = tracker::isMembarrierUsable();
  EXPECT_EQ(tracker::isMembarrierUsable(), usable);
  EXPECT_EQ(tracker::g_useMembarrier.load(), usable);
}

}  // namespace
