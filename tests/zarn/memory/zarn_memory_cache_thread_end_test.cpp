// Thread end and reaping: which caches and allocators a thread end detaches, and when the reaper destroys
// them.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>

#include "memory_cache_manager_fixture.h"
#include "toolkit/memory/owner_identity.h"
#include "toolkit/util/system/system.h"
#include "zarn/memory/xpath_value_set_allocator.h"

namespace memory_cache_manager_test {
namespace {

using M = zarn_memory_cache_manager;
namespace owner_identity = bex::memory::owner_identity;

// Set-aside caches summed over the eleven named caches.
std::uint64_t setAsideCaches() {
  manager_impl& m = impl();
  return m._byteOutBufferCache.reapCount() + m._byteInBufferCache.reapCount() + m._genericByteBufferCache.reapCount() +
         m._clientCache.reapCount() + m._clientSessionCache.reapCount() + m._clientEntitlementCache.reapCount() +
         m._clientStatusCache.reapCount() + m._xpathValueDataBufferCache.reapCount() +
         m._xpathValueSetCache.reapCount() + m._queryContextCache.reapCount() + m._subscriptionCache.reapCount();
}

TEST_F(MemoryCacheManagerTest, AThreadEndDetachesOnlyTheCachesTheThreadUsed) {
  bool forgotten = false;
  onNewThread([&] {
    std::uint64_t granted = 0;
    M::client_cache::put(M::client_cache::get(10, granted));
    M::threadTerminate();
    forgotten = impl()._clientCache.threadCache() == nullptr;
  });
  EXPECT_TRUE(forgotten);
  EXPECT_EQ(impl()._clientCache.reapCount(), 1U);
  EXPECT_EQ(setAsideCaches(), 1U);
  M::reap();
  EXPECT_EQ(setAsideCaches(), 0U);
}

TEST_F(MemoryCacheManagerTest, AnUnknownThreadIdChangesNothing) {
  std::uint64_t granted = 0;
  M::client_cache::put(M::client_cache::get(10, granted));
  impl()._directBufferAllocator.deallocate(impl()._directBufferAllocator.allocate());
  M::threadTerminate(-1, owner_identity::current());
  M::threadTerminate(bex::system::threadId() + 1000000, owner_identity::current());
  EXPECT_EQ(setAsideCaches(), 0U);
  EXPECT_EQ(impl()._directBufferAllocator.reapCount(), 0U);
  EXPECT_NE(impl()._clientCache.threadCache(), nullptr);
}

// The thread ends with one block still held elsewhere: its cache outlives the reaper until that block is
// back, and its traffic then stays in the record while its bytes leave it.
TEST_F(MemoryCacheManagerTest, ACacheWithABlockOutSurvivesReapingUntilTheBlockReturns) {
  void* held = nullptr;
  onNewThread([&] {
    std::uint64_t granted = 0;
    M::client_cache::put(M::client_cache::get(10, granted));
    held = M::client_cache::get(10, granted);
    M::threadTerminate();
  });
  M::reap();
  EXPECT_EQ(impl()._clientCache.reapCount(), 1U);
  EXPECT_EQ(statsOf(4).allocationCount, 1U);

  M::client_cache::put(held);
  M::reap();
  EXPECT_EQ(impl()._clientCache.reapCount(), 0U);
  const zarn_memory_cache_stats record = statsOf(4);
  EXPECT_EQ(record.getCount, 2U);
  EXPECT_EQ(record.hitCount, 1U);
  EXPECT_EQ(record.allocationCount, 0U);
  EXPECT_EQ(record.byteCount, 0U);
  EXPECT_EQ(record.evictionCount, 0U);
}

// Both forms for one thread: the cache is detached and reaped once, its gets counted once.
TEST_F(MemoryCacheManagerTest, ACacheDetachedByBothThreadEndsIsReapedOnce) {
  pid_t tid = 0;
  owner_identity::identity owner = 0;
  onNewThread([&] {
    std::uint64_t granted = 0;
    M::subscription_cache::put(M::subscription_cache::get(10, granted));
    tid = bex::system::threadId();
    owner = owner_identity::current();
    M::threadTerminate();
  });
  M::threadTerminate(tid, owner);
  EXPECT_EQ(impl()._subscriptionCache.reapCount(), 1U);
  M::reap();
  M::reap();
  EXPECT_EQ(impl()._subscriptionCache.reapCount(), 0U);
  EXPECT_EQ(statsOf(12).getCount, 1U);
}

// A thread that ended without a thread end of its own, reported by its id from another thread.
TEST_F(MemoryCacheManagerTest, AThreadEndByIdDetachesTheCachesAndTheDirectBufferAllocator) {
  pid_t tid = 0;
  owner_identity::identity owner = 0;
  onNewThread([&] {
    std::uint64_t granted = 0;
    M::byte_in_buffer_cache::put(M::byte_in_buffer_cache::get(10, granted));
    impl()._directBufferAllocator.deallocate(impl()._directBufferAllocator.allocate());
    tid = bex::system::threadId();
    owner = owner_identity::current();
  });
  EXPECT_EQ(impl()._directBufferAllocator.allocatorCount(), 1U);
  M::threadTerminate(tid, owner);
  EXPECT_EQ(impl()._byteInBufferCache.reapCount(), 1U);
  EXPECT_EQ(impl()._directBufferAllocator.reapCount(), 1U);
  M::reap();
  EXPECT_EQ(impl()._byteInBufferCache.reapCount(), 0U);
  EXPECT_EQ(impl()._directBufferAllocator.allocatorCount(), 0U);
  EXPECT_EQ(statsOf(16).allocationCount, 1U);
  EXPECT_EQ(statsOf(16).evictionCount, 1U);
}

// An ended thread's end, reported late, names an id that a live thread may have taken over since: here
// the calling thread's own id, which stands in for the reused one. Nothing of the live thread is touched.
TEST_F(MemoryCacheManagerTest, ALateThreadEndByIdSparesTheLiveThreadThatHasItsId) {
  owner_identity::identity endedOwner = 0;
  onNewThread([&] {
    std::uint64_t granted = 0;
    M::client_cache::put(M::client_cache::get(10, granted));
    endedOwner = owner_identity::current();
  });
  std::uint64_t granted = 0;
  M::client_cache::put(M::client_cache::get(10, granted));
  M::byte_in_buffer_cache::put(M::byte_in_buffer_cache::get(10, granted));
  impl()._directBufferAllocator.deallocate(impl()._directBufferAllocator.allocate());
  impl()._sowDeleteAllocator.deallocate(impl()._sowDeleteAllocator.allocate(384));

  M::threadTerminate(bex::system::threadId(), endedOwner);
  EXPECT_EQ(setAsideCaches(), 0U);
  EXPECT_EQ(impl()._directBufferAllocator.reapCount(), 0U);
  EXPECT_EQ(impl()._sowDeleteAllocator.reapCount(), 0U);
  EXPECT_TRUE(impl()._clientCache.threadCache()->isActive());
  EXPECT_TRUE(impl()._byteInBufferCache.threadCache()->isActive());
}

TEST_F(MemoryCacheManagerTest, ADirectBufferAllocatorWithARecordOutIsReclaimedOnlyAfterItsRelease) {
  void* held = nullptr;
  onNewThread([&] {
    held = impl()._directBufferAllocator.allocate();
    M::threadTerminate();
  });
  M::reap();
  EXPECT_EQ(impl()._directBufferAllocator.allocatorCount(), 1U);
  impl()._directBufferAllocator.deallocate(held);
  M::reap();
  EXPECT_EQ(impl()._directBufferAllocator.allocatorCount(), 0U);
}

// The SOW delete and SOW listener update allocators of an ended thread are set aside as well and reclaimed
// by the next reap.
TEST_F(MemoryCacheManagerTest, SowRecordAllocatorsOfAnEndedThreadAreReclaimed) {
  onNewThread([] {
    impl()._sowDeleteAllocator.deallocate(impl()._sowDeleteAllocator.allocate(384));
    impl()._sowListenerUpdateAllocator.deallocate(impl()._sowListenerUpdateAllocator.allocate(292));
    M::threadTerminate();
  });
  EXPECT_EQ(impl()._sowDeleteAllocator.reapCount(), 1U);
  EXPECT_EQ(impl()._sowListenerUpdateAllocator.reapCount(), 1U);
  M::reap();
  EXPECT_EQ(impl()._sowDeleteAllocator.allocatorCount(), 0U);
  EXPECT_EQ(impl()._sowListenerUpdateAllocator.allocatorCount(), 0U);
  EXPECT_EQ(statsOf(7).allocationCount, 1U);
}

// Only a reaper that switched value sets to slabs itself reclaims their allocators.
TEST_F(MemoryCacheManagerTest, ValueSetAllocatorsAreReapedOnlyByASwitchedOnReaper) {
  onNewThread([] {
    impl()._xpathValueSetAllocator.deallocate(impl()._xpathValueSetAllocator.allocate(100));
    M::threadTerminate();
  });
  EXPECT_EQ(impl()._xpathValueSetAllocator.reapCount(), 1U);
  M::reap();
  EXPECT_EQ(impl()._xpathValueSetAllocator.reapCount(), 1U);
  onNewThread([] {
    M::xpath_value_set_allocator::init();
    M::reap();
  });
  EXPECT_EQ(impl()._xpathValueSetAllocator.reapCount(), 0U);
  EXPECT_EQ(impl()._xpathValueSetAllocator.allocatorCount(), 0U);
}

TEST_F(MemoryCacheManagerTest, AThreadThatEndedItsCachesGetsFreshOnesIfItGoesOn) {
  std::uint64_t granted = 0;
  M::client_cache::put(M::client_cache::get(10, granted));
  M::threadTerminate();
  M::reap();
  M::client_cache::put(M::client_cache::get(10, granted));
  EXPECT_NE(impl()._clientCache.threadCache(), nullptr);
  EXPECT_EQ(statsOf(4).getCount, 2U);
}

}  // namespace
}  // namespace memory_cache_manager_test
