#include "toolkit/memory/mpsc_memory_cache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "tests/toolkit/memory/memory_cache_test_traits.h"
#include "toolkit/memory/mmap_stats.h"

namespace bex::memory {
namespace {

using testing::byte_in_cache;
using testing::byte_out_cache;
using testing::cache_holder;
using testing::client_cache;
using testing::take;

std::uint64_t stackDepth(const std::atomic<header_type*>& top) {
  std::uint64_t depth = 0;
  for (header_type* block = top.load(); block != nullptr; block = block->next) {
    ++depth;
  }
  return depth;
}

struct sizing_case {
  std::uint64_t request;
  std::uint64_t granted;
};

template <typename Cache>
void expectGrantedSizes(const std::vector<sizing_case>& cases) {
  cache_holder<Cache> cache;
  std::vector<header_type*> blocks;
  for (const sizing_case& c : cases) {
    std::uint64_t granted = 0;
    bool overflow = true;
    void* data = cache->_get(c.request, false, granted, overflow);
    header_type* header = header_type::headerOf(data);
    EXPECT_EQ(granted, c.granted) << "request " << c.request;
    EXPECT_EQ(header->size, c.granted);
    EXPECT_FALSE(overflow);
    EXPECT_EQ(header->cache, cache.get());
    EXPECT_EQ(header->next, nullptr);
    blocks.push_back(header);
  }
  cache_stats stats;
  cache->getStats(stats);
  EXPECT_EQ(stats.allocationCount, cases.size());
  EXPECT_EQ(stats.getCount, cases.size());
  EXPECT_EQ(stats.hitCount, 0u);
  for (header_type* block : blocks) {
    Cache::_put(block);
  }
}

TEST(MemoryCacheSizing, GrantedSizesFollowMinimumAndGranularity) {
  expectGrantedSizes<client_cache>({{0, 448}, {448, 448}, {449, 576}, {1000, 1088}, {5000, 5056}});
  expectGrantedSizes<byte_out_cache>({{100, 1472}, {1472, 1472}, {1473, 1600}, {2000, 2112}});
  expectGrantedSizes<byte_in_cache>({{0, 960}, {960, 960}, {961, 1984}});
}

TEST(MemoryCacheSizing, LoweredMinimumAppliesToLaterBlocks) {
  cache_holder<byte_out_cache> cache;
  cache->setMinAllocationByteCount(256);
  EXPECT_EQ(cache->neededTotal(0), 256u);
  EXPECT_EQ(cache->neededTotal(193), 384u);
}

TEST(MemoryCacheSizing, UnaddressableRequestEndsTheProcess) {
  EXPECT_DEATH(
      {
        cache_holder<client_cache> cache;
        take(*cache, ~std::uint64_t{0} - 10);
      },
      "allocate failed: out of memory");
}

TEST(MemoryCacheGet, ReturnedBlockIsReusedAsHit) {
  cache_holder<client_cache> cache;
  header_type* block = take(*cache, 1000);
  client_cache::_put(block);
  EXPECT_EQ(cache->_freeList.load(), block) << "the owner's return skips the put stack";
  EXPECT_EQ(cache->_putStack.load(), nullptr);

  header_type* again = take(*cache, 900);
  EXPECT_EQ(again, block);
  cache_stats stats;
  cache->getStats(stats);
  EXPECT_EQ(stats.getCount, 2u);
  EXPECT_EQ(stats.hitCount, 1u);
  EXPECT_EQ(stats.putCount, 1u);
  EXPECT_EQ(stats.allocationCount, 1u);
  EXPECT_EQ(stats.byteCount, 1152u);
  client_cache::_put(again);
}

TEST(MemoryCacheGet, EvictedBlockComesBackFromEvictStackAsHit) {
  cache_holder<client_cache> cache;
  header_type* block = take(*cache, 5000);
  ASSERT_EQ(block->size, 5056u);
  client_cache::_put(block);

  cache_stats stats;
  cache->getStats(stats);
  EXPECT_EQ(stats.evictionCount, 1u);
  EXPECT_EQ(stats.byteCount, 0u);
  EXPECT_EQ(cache->_evictStack.load(), block);
  EXPECT_EQ(cache->_putStack.load(), nullptr);

  header_type* again = take(*cache, 5056);
  EXPECT_EQ(again, block);
  cache->getStats(stats);
  EXPECT_EQ(stats.evictionCount, 0u);
  EXPECT_EQ(stats.byteCount, 5120u);
  EXPECT_EQ(stats.hitCount, 1u);
  EXPECT_EQ(stats.getCount, 2u);
  EXPECT_EQ(stats.allocationCount, 1u);
  client_cache::_put(again);
}

TEST(MemoryCacheGet, OneGetFreesAtMost1024EvictedBlocks) {
  cache_holder<client_cache> cache;
  std::vector<header_type*> blocks;
  for (int i = 0; i < 2000; ++i) {
    blocks.push_back(take(*cache, 5000));
  }
  for (header_type* block : blocks) {
    client_cache::_put(block);
  }
  ASSERT_EQ(stackDepth(cache->_evictStack), 2000u);

  header_type* big = take(*cache, 6000);
  EXPECT_EQ(stackDepth(cache->_evictStack), 976u);
  cache_stats stats;
  cache->getStats(stats);
  EXPECT_EQ(stats.evictionCount, 2000u);
  EXPECT_EQ(stats.allocationCount, 2001u);
  EXPECT_EQ(stats.hitCount, 0u);
  EXPECT_EQ(stats.byteCount, 6144u);
  client_cache::_put(big);
}

TEST(MemoryCacheGet, FittingEvictedBlockIsTakenAndTheRestFreed) {
  cache_holder<client_cache> cache;
  header_type* large = take(*cache, 8000);
  header_type* small1 = take(*cache, 5000);
  header_type* small2 = take(*cache, 5000);
  client_cache::_put(small1);
  client_cache::_put(large);
  client_cache::_put(small2);

  // Pops small2 (freed), then large (taken), then small1 (freed after the candidate).
  EXPECT_EQ(take(*cache, 7000), large);
  EXPECT_EQ(cache->_evictStack.load(), nullptr);
  cache_stats stats;
  cache->getStats(stats);
  EXPECT_EQ(stats.evictionCount, 2u);
  client_cache::_put(large);
}

TEST(MemoryCacheGet, TooSmallFreeListHeadIsEvictedEvenWithLargerBlockBelow) {
  cache_holder<client_cache> cache;
  header_type* large = take(*cache, 1000);
  header_type* small = take(*cache, 100);
  client_cache::_put(large);
  client_cache::_put(small);

  header_type* fresh = take(*cache, 1000);
  EXPECT_NE(fresh, large);
  EXPECT_NE(fresh, small);
  EXPECT_EQ(cache->_freeList.load(), large);
  cache_stats stats;
  cache->getStats(stats);
  EXPECT_EQ(stats.evictionCount, 1u);
  EXPECT_EQ(stats.allocationCount, 3u);
  EXPECT_EQ(stats.byteCount, 1152u + 1152u);
  client_cache::_put(fresh);
}

TEST(MemoryCacheOwnerPath, OwnerReturnsLandOnTheFreeListAndAreReusedLastInFirstOut) {
  cache_holder<client_cache> cache;
  header_type* a = take(*cache, 100);
  header_type* b = take(*cache, 100);
  header_type* c = take(*cache, 100);
  client_cache::put(a);
  client_cache::_put(b);
  client_cache::put(c);
  EXPECT_EQ(cache->_putStack.load(), nullptr);
  EXPECT_EQ(stackDepth(cache->_freeList), 3u);
  EXPECT_EQ(cache->_ownerPutCount.load(), 3u);
  EXPECT_EQ(cache->_putCount.load(), 0u);

  EXPECT_EQ(take(*cache, 100), c);
  EXPECT_EQ(take(*cache, 100), b);
  EXPECT_EQ(take(*cache, 100), a);
  EXPECT_EQ(cache->_freeList.load(), nullptr);
  cache_stats stats;
  cache->getStats(stats);
  EXPECT_EQ(stats.getCount, 6u);
  EXPECT_EQ(stats.hitCount, 3u);
  EXPECT_EQ(stats.putCount, 3u);
  EXPECT_EQ(stats.allocationCount, 3u);
  EXPECT_EQ(stats.byteCount, 3u * 512);
  for (header_type* block : {a, b, c}) {
    client_cache::put(block);
  }
  EXPECT_TRUE(cache->deactivate());
  EXPECT_TRUE(cache->isReapable());
}

TEST(MemoryCacheOwnerPath, OtherThreadsReturnsStillGoThroughThePutStack) {
  cache_holder<client_cache> cache;
  header_type* own = take(*cache, 100);
  header_type* remote = take(*cache, 100);
  std::thread([remote] { client_cache::put(remote); }).join();
  client_cache::put(own);
  EXPECT_EQ(cache->_putStack.load(), remote);
  EXPECT_EQ(cache->_freeList.load(), own);
  EXPECT_EQ(cache->_putCount.load(), 1u);
  EXPECT_EQ(cache->_ownerPutCount.load(), 1u);

  // The free list is served first; the put stack is taken over once it is empty.
  EXPECT_EQ(take(*cache, 100), own);
  EXPECT_EQ(take(*cache, 100), remote);
  client_cache::put(own);
  client_cache::put(remote);
  cache_stats stats;
  cache->getStats(stats);
  EXPECT_EQ(stats.putCount, stats.getCount);
}

TEST(MemoryCacheOwnerPath, ReturnsTheCacheWouldNotKeepOrThatNoOwnerMakesKeepTheSharedPath) {
  enum class landing { put_stack, evict_stack, freed };
  struct shared_case {
    const char* name;
    std::uint64_t request;
    bool privateCache;   // made private: no owner path
    bool madeElsewhere;  // constructed on another thread, which is then its owner
    bool inactive;       // flag down without emptying, as for an ended owner
    landing expected;
  };
  const shared_case cases[] = {
      {"over the keep limit", 5000, false, false, false, landing::evict_stack},
      {"private cache", 100, true, false, false, landing::put_stack},
      {"another thread's cache", 100, false, true, false, landing::put_stack},
      {"inactive cache", 100, false, false, true, landing::freed},
  };
  for (const shared_case& c : cases) {
    SCOPED_TRACE(c.name);
    client_cache* cache = nullptr;
    auto construct = [&cache] {
      cache = ::new (bex::memory::aligned::allocate(sizeof(client_cache))) client_cache(nullptr, 1, "owner");
    };
    if (c.madeElsewhere) {
      std::thread(construct).join();
    } else {
      construct();
    }
    if (c.privateCache) {
      cache->makePrivate();
    }
    header_type* block = take(*cache, c.request);
    if (c.inactive) {
      cache->_active.store(0);
    }
    client_cache::put(block);
    EXPECT_EQ(cache->_freeList.load(), nullptr);
    EXPECT_EQ(cache->_ownerPutCount.load(), 0u);
    EXPECT_EQ(cache->_putCount.load(), 1u);
    EXPECT_EQ(cache->_putStack.load() == block, c.expected == landing::put_stack);
    EXPECT_EQ(cache->_evictStack.load() == block, c.expected == landing::evict_stack);
    cache_stats stats;
    cache->getStats(stats);
    EXPECT_EQ(stats.byteCount == 0, c.expected != landing::put_stack);
    cache->~client_cache();
    bex::memory::aligned::deallocate(cache);
  }
}

TEST(MemoryCachePut, ByteLimitDecidesBetweenCachingAndEviction) {
  struct limit_case {
    std::uint64_t presetByteCount;  // beyond the block itself
    bool evicted;
  };
  // The returned block has 448 usable bytes; the cache already counts its 512-byte total.
  for (const limit_case& c : {limit_case{client_cache::kByteLimit - 448 - 512, false},
                              limit_case{client_cache::kByteLimit - 448 - 512 + 1, true}}) {
    cache_holder<client_cache> cache;
    header_type* block = take(*cache, 0);
    cache->_byteCount.fetch_add(c.presetByteCount);
    client_cache::_put(block);
    EXPECT_EQ(cache->_evictStack.load() == block, c.evicted) << c.presetByteCount;
    EXPECT_EQ(cache->_freeList.load() == block, !c.evicted) << c.presetByteCount;
    cache_stats stats;
    cache->getStats(stats);
    EXPECT_EQ(stats.evictionCount, c.evicted ? 1u : 0u);
    cache->_byteCount.fetch_sub(c.presetByteCount);
  }
}

TEST(MemoryCachePut, LargeBlockOfMappingCacheIsMappedAndUnmappedAtOnce) {
  cache_holder<byte_in_cache> cache;
  const std::uint64_t mappedBefore = _mmap_detail::g_mappedByteCount.load();
  const std::uint64_t unmappedBefore = _mmap_detail::g_unmappedByteCount.load();
  header_type* block = take(*cache, 2097152);
  EXPECT_EQ(block->size + 64, 2098176u);
  EXPECT_EQ(_mmap_detail::g_mappedByteCount.load() - mappedBefore, 2101248u);
  cache_stats stats;
  cache->getStats(stats);
  EXPECT_EQ(stats.allocationCount, 1u);
  EXPECT_EQ(stats.byteCount, 2098176u);

  byte_in_cache::_put(block);
  EXPECT_EQ(_mmap_detail::g_unmappedByteCount.load() - unmappedBefore, 2101248u);
  EXPECT_EQ(cache->_evictStack.load(), nullptr);
  cache->getStats(stats);
  EXPECT_EQ(stats.evictionCount, 1u);
  EXPECT_EQ(stats.byteCount, 0u);
}

TEST(MemoryCachePut, LargeBlockOfHeapCacheWaitsOnEvictStack) {
  cache_holder<client_cache> cache;
  const std::uint64_t mappedBefore = _mmap_detail::g_mappedByteCount.load();
  header_type* block = take(*cache, 2097152);
  client_cache::_put(block);
  EXPECT_EQ(_mmap_detail::g_mappedByteCount.load(), mappedBefore);
  EXPECT_EQ(cache->_evictStack.load(), block);
}

TEST(MemoryCachePut, ReturnToInactiveCacheFreesBlockAndClearsCache) {
  cache_holder<client_cache> cache;
  header_type* cached = take(*cache, 100);
  header_type* late = take(*cache, 100);
  header_type* kept = take(*cache, 100);
  client_cache::_put(cached);
  // The owner has ended: the flag is down but nobody emptied the cache yet.
  cache->_active.store(0);

  client_cache::_put(late);
  EXPECT_EQ(cache->_putStack.load(), nullptr);
  cache_stats stats;
  cache->getStats(stats);
  EXPECT_EQ(stats.putCount, 2u);
  EXPECT_EQ(stats.evictionCount, 2u);
  EXPECT_EQ(stats.byteCount, 512u);
  EXPECT_FALSE(cache->isReapable());

  client_cache::_put(kept);
  EXPECT_TRUE(cache->isReapable());
  cache->getStats(stats);
  EXPECT_EQ(stats.byteCount, 0u);
  EXPECT_EQ(stats.allocationCount, stats.evictionCount);
}

TEST(MemoryCacheLifecycle, DeactivateEmptiesOnceAndAllowsReapingWhenBalanced) {
  cache_holder<client_cache> cache;
  header_type* out = take(*cache, 100);
  client_cache::_put(take(*cache, 5000));
  client_cache::_put(take(*cache, 200));
  EXPECT_FALSE(cache->isReapable());

  EXPECT_TRUE(cache->deactivate());
  EXPECT_FALSE(cache->deactivate());
  EXPECT_FALSE(cache->isActive());
  EXPECT_EQ(cache->_evictStack.load(), nullptr);
  EXPECT_EQ(cache->_putStack.load(), nullptr);
  EXPECT_FALSE(cache->isReapable());

  client_cache::_put(out);
  EXPECT_TRUE(cache->isReapable());
  cache_stats stats;
  cache->getStats(stats);
  EXPECT_EQ(stats.byteCount, 0u);
}

TEST(MemoryCacheOverflow, GetUsesOverflowOnlyWhenPermittedPastTheByteLimit) {
  struct overflow_case {
    bool allow;
    bool downgraded;
    std::uint64_t preset;
    bool overflow;
  };
  const std::uint64_t nearLimit = byte_out_cache::kByteLimit - 1000;
  for (const overflow_case& c :
       {overflow_case{true, false, nearLimit, true}, overflow_case{false, false, nearLimit, false},
        overflow_case{true, true, nearLimit, false}, overflow_case{true, false, 0, false}}) {
    cache_holder<byte_out_cache> cache;
    if (c.downgraded) {
      ASSERT_TRUE(cache->downgrade());
    }
    cache->_byteCount.store(c.preset);
    std::uint64_t granted = 0;
    bool overflow = !c.overflow;
    header_type* block = header_type::headerOf(cache->_get(100, c.allow, granted, overflow));
    EXPECT_EQ(overflow, c.overflow);
    EXPECT_EQ(granted, c.overflow ? 192u : 1472u);
    cache_stats stats;
    cache->getStats(stats);
    EXPECT_EQ(stats.allocationCount, c.overflow ? 0u : 1u);
    EXPECT_EQ(stats.getCount, 1u);
    EXPECT_EQ(stats.overflowGetCount, c.overflow ? 1u : 0u);
    byte_out_cache::_put(block);
    cache->_byteCount.fetch_sub(c.preset);
  }
}

TEST(MemoryCacheOverflow, OverflowBlockGoesBackToItsSlab) {
  cache_holder<byte_out_cache> cache;
  cache->setFixedOverflow(0);
  std::uint64_t granted = 0;
  header_type* block = header_type::headerOf(cache->_getOverflow(0, granted));
  EXPECT_EQ(granted, 64u);
  EXPECT_TRUE(block->isOverflow());
  EXPECT_NE(block->slab, nullptr);
  byte_out_cache::_put(block);
  EXPECT_EQ(cache->_putStack.load(), nullptr);

  cache_stats stats;
  cache->getStats(stats);
  EXPECT_EQ(stats.getCount, 1u);
  EXPECT_EQ(stats.putCount, 1u);
  EXPECT_EQ(stats.hitCount, 0u);
  EXPECT_EQ(stats.overflowGetByteCount, 128u);
  EXPECT_EQ(stats.overflowPutByteCount, 128u);
  EXPECT_EQ(stats.overflowActiveByteCount, 0u);
  EXPECT_EQ(stats.overflowMappedByteCount, 4194304u);
  EXPECT_EQ(stats.byteCount, 4194304u);

  cache->_overflow.reset(cache->_byteCount);
  cache->getStats(stats);
  EXPECT_EQ(stats.byteCount, 0u);
  EXPECT_EQ(stats.overflowMappedByteCount, 0u);
}

TEST(MemoryCacheStats, OverflowFieldsAreZeroUnlessOverflowIsOn) {
  cache_holder<client_cache> cache;
  std::uint64_t granted = 0;
  client_cache::_put(header_type::headerOf(cache->_getOverflow(100, granted)));
  cache_stats stats;
  stats.overflowGetCount = 99;
  cache->getStats(stats);
  EXPECT_EQ(stats.overflowGetCount, 0u);
  EXPECT_EQ(stats.overflowGetByteCount, 0u);
  EXPECT_EQ(stats.overflowMappedByteCount, 0u);

  EXPECT_TRUE(cache->enableOverflow());
  EXPECT_FALSE(cache->enableOverflow());
  cache->getStats(stats);
  EXPECT_EQ(stats.overflowGetCount, 1u);
  EXPECT_EQ(stats.overflowPutCount, 1u);
}

TEST(MemoryCacheSettings, FlagsChangeOnlyWhenTheyDiffer) {
  cache_holder<byte_out_cache> cache;
  EXPECT_TRUE(cache->isOverflowEnabled());
  EXPECT_TRUE(cache->disableOverflow());
  EXPECT_FALSE(cache->disableOverflow());
  EXPECT_TRUE(cache->isDowngradeEnabled());
  EXPECT_FALSE(cache->enableDowngrade());
  EXPECT_TRUE(cache->disableDowngrade());
  EXPECT_FALSE(cache->downgrade());
  EXPECT_FALSE(cache->isDowngraded());
  EXPECT_TRUE(cache->enableDowngrade());
  EXPECT_TRUE(cache->downgrade());
  EXPECT_FALSE(cache->downgrade());
  EXPECT_TRUE(cache->upgrade());
  EXPECT_FALSE(cache->upgrade());

  cache_holder<client_cache> client;
  EXPECT_FALSE(client->isOverflowEnabled());
}

TEST(MemoryCacheSettings, FixedOverflowAndPrivateCacheSetSlabSize) {
  cache_holder<byte_out_cache> cache;
  cache->setFixedOverflow(0);
  EXPECT_TRUE(cache->isFixedOverflow());
  EXPECT_EQ(cache->_overflow.slabByteCount(), 0u);
  cache->setFixedOverflow(1048576);
  EXPECT_EQ(cache->_overflow.slabByteCount(), 1048576u);
  cache->setOverflowMaxSlabByteCount(0);
  EXPECT_EQ(cache->_overflow.slabByteCount(), 0u);

  cache_holder<byte_out_cache> privateCache;
  privateCache->makePrivate();
  EXPECT_TRUE(privateCache->isPrivate());
  EXPECT_TRUE(privateCache->isFixedOverflow());
  EXPECT_EQ(privateCache->_overflow.slabByteCount(), 1048576u);
  EXPECT_FALSE(privateCache->start_put_tx());
}

TEST(MemoryCacheLifecycle, ConstructionRecordsOwner) {
  int manager = 0;
  auto* cache = ::new (bex::memory::aligned::allocate(sizeof(client_cache))) client_cache(&manager, 42, "worker");
  EXPECT_EQ(cache->_manager, &manager);
  EXPECT_EQ(cache->_threadId, 42);
  EXPECT_STREQ(cache->_threadName.c_str(), "worker");
  EXPECT_TRUE(cache->isActive());
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(cache) % 128, 0u);
  cache->~client_cache();
  bex::memory::aligned::deallocate(cache);
}

}  // namespace
}  // namespace bex::memory
