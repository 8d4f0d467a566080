#include "toolkit/memory/mmap_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

#include "tests/toolkit/memory/memory_cache_test_traits.h"
#include "toolkit/memory/mmap_stats.h"
#include "toolkit/memory/mpsc_overflow_allocator.h"

namespace bex::memory {
namespace {

constexpr std::uint64_t kPage = 4096;

TEST(MmapCache, OutsideTransactionMapsFreshAndUnmapsAtOnce) {
  mmap_cache cache;
  void* region = cache.map(2 * kPage, 0);
  static_cast<char*>(region)[2 * kPage - 1] = 1;
  cache.unmap(region, 2 * kPage);
  EXPECT_EQ(cache.freshCount(), 1u);
  EXPECT_EQ(cache.unmappedCount(), 1u);
  EXPECT_EQ(cache.queuedCount(), 0u);
  EXPECT_EQ(cache.queueSize(), 0u);
}

TEST(MmapCache, SameLengthIsReusedWithinTransaction) {
  mmap_cache cache;
  EXPECT_TRUE(cache.openTransaction());
  EXPECT_FALSE(cache.openTransaction());
  void* region = cache.map(4 * kPage, 0);
  cache.unmap(region, 4 * kPage);
  EXPECT_EQ(cache.queuedCount(), 1u);
  EXPECT_EQ(cache.unmappedCount(), 0u);

  EXPECT_EQ(cache.map(4 * kPage, 0), region);
  EXPECT_EQ(cache.reuseCount(), 1u);
  EXPECT_EQ(cache.freshCount(), 1u);
  cache.unmap(region, 4 * kPage);
  cache.closeTransaction();
  EXPECT_EQ(cache.state(), mmap_cache::kIdle);
  EXPECT_EQ(cache.queueSize(), 0u);
  EXPECT_EQ(cache.unmappedCount(), 1u);
}

TEST(MmapCache, LengthMismatchUnmapsQueuedMappingsPoppedOnTheWay) {
  mmap_cache cache;
  ASSERT_TRUE(cache.openTransaction());
  void* small = cache.map(kPage, 0);
  void* medium = cache.map(2 * kPage, 0);
  void* large = cache.map(3 * kPage, 0);
  cache.unmap(small, kPage);
  cache.unmap(medium, 2 * kPage);
  cache.unmap(large, 3 * kPage);

  EXPECT_EQ(cache.map(2 * kPage, 0), medium);
  EXPECT_EQ(cache.unmappedCount(), 1u) << "the 1-page mapping popped first";
  EXPECT_EQ(cache.queueSize(), 1u);

  void* fresh = cache.map(5 * kPage, 0);
  EXPECT_EQ(cache.unmappedCount(), 2u);
  EXPECT_EQ(cache.freshCount(), 4u);
  EXPECT_EQ(cache.queueSize(), 0u);
  cache.unmap(fresh, 5 * kPage);
  cache.unmap(medium, 2 * kPage);
  cache.closeTransaction();
  EXPECT_EQ(cache.unmappedCount(), 4u);
}

TEST(MmapCache, DrainAndCloseOnIdleCacheDoNothing) {
  mmap_cache cache;
  cache._drainQueue();
  cache.closeTransaction();
  EXPECT_EQ(cache.state(), mmap_cache::kIdle);
  EXPECT_EQ(cache.unmappedCount(), 0u);
}

TEST(MmapCache, DestructionUnmapsQueuedMappings) {
  const std::uint64_t mappedBefore = _mmap_detail::g_mappedByteCount.load();
  const std::uint64_t unmappedBefore = _mmap_detail::g_unmappedByteCount.load();
  {
    mmap_cache cache;
    ASSERT_TRUE(cache.openTransaction());
    cache.unmap(cache.map(kPage, 0), kPage);
    cache.unmap(cache.map(kPage, 0), kPage);
  }
  EXPECT_EQ(_mmap_detail::g_mappedByteCount.load() - mappedBefore, kPage);
  EXPECT_EQ(_mmap_detail::g_unmappedByteCount.load() - unmappedBefore, kPage);
}

TEST(MmapCache, OverflowAllocatorReusesMappingsThroughTheCache) {
  mmap_cache cache;
  mpsc_overflow_allocator<header_type, testing::byte_out_traits> allocator;
  allocator.setMmapImpl(cache.mmapImpl());
  std::atomic<std::uint64_t> bytes{0};
  ASSERT_TRUE(cache.openTransaction());
  header_type* first = allocator.allocate(2 * 1048576, bytes);
  allocator.release(first, bytes);
  header_type* second = allocator.allocate(2 * 1048576, bytes);
  EXPECT_EQ(second, first);
  EXPECT_EQ(cache.reuseCount(), 1u);
  allocator.release(second, bytes);
  cache.closeTransaction();
  EXPECT_EQ(cache.unmappedCount(), 1u);
  EXPECT_EQ(bytes.load(), 0u);
}

}  // namespace
}  // namespace bex::memory
