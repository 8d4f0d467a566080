#include "zarn/memory/byte_out_buffer_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "toolkit/memory/memory_cache_header.h"
#include "toolkit/memory/mmap_impl.h"
#include "toolkit/util/system/system_memory.h"
#include "zarn/memory/_zarn_memory_cache_manager.h"
#include "zarn/memory/zarn_memory_cache_manager.h"

namespace {

using zarn::zarn_memory_cache_manager;
using byte_out = zarn_memory_cache_manager::byte_out_buffer_cache;
using cache_type = byte_out::cache_type;
using bex::memory::header_type;

constexpr std::uint64_t kByteLimit = 67108863;
constexpr std::uint64_t kMiB = 1048576;

auto& byteOutManager() { return zarn::_zarn_memory_cache_manager_detail::g_pMemoryCacheManager->_byteOutBufferCache; }

// The calling thread's byte-out cache, or null; makes none.
cache_type* threadCache() { return byteOutManager().threadCache(); }

header_type* headerOf(void* data) { return header_type::headerOf(data); }

std::uint64_t chainLength(const std::atomic<header_type*>& top) {
  std::uint64_t length = 0;
  for (header_type* block = top.load(); block != nullptr; block = block->next) {
    ++length;
  }
  return length;
}

// Blocks waiting on a cache's put stack: other threads' returns and handed-over transactions.
std::uint64_t putStackLength(const cache_type& cache) { return chainLength(cache._putStack); }

// Blocks on a cache's free list, where the owner's own returns go.
std::uint64_t freeListLength(const cache_type& cache) { return chainLength(cache._freeList); }

template <typename Work>
void onNewThread(Work&& work) {
  std::thread thread(std::forward<Work>(work));
  thread.join();
}

class ByteOutBufferCache : public ::testing::Test {
 protected:
  void SetUp() override { zarn_memory_cache_manager::init(); }
  void TearDown() override { zarn_memory_cache_manager::terminate(); }
};

TEST_F(ByteOutBufferCache, GrantsTheRequestPlusSixteenInBlocksOfTheCacheSizes) {
  struct row {
    std::uint64_t request;
    std::uint64_t granted;
  };
  // Minimum total 1536 up to 1456 bytes, then request + 80 rounded up to 128, less the 64-byte header.
  const row rows[] = {{0, 1472}, {1, 1472}, {1456, 1472}, {1457, 1600}, {1584, 1600}, {1585, 1728}, {100000, 100032}};
  for (const row& r : rows) {
    std::uint64_t granted = 0;
    bool overflow = false;
    void* data = byte_out::get(r.request, granted, overflow);
    EXPECT_EQ(granted, r.granted) << r.request;
    EXPECT_FALSE(overflow) << r.request;
    EXPECT_EQ(headerOf(data)->size, r.granted);
    std::memset(data, 0xA5, granted);
    byte_out::put(data);

    void* plain = byte_out::get(r.request, granted);
    EXPECT_EQ(granted, r.granted) << r.request;
    byte_out::put(plain);
  }
}

TEST_F(ByteOutBufferCache, RequestsNoBlockCouldHoldEndTheProcessInsteadOfWrapping) {
  std::uint64_t granted = 0;
  bool overflow = false;
  EXPECT_EXIT(byte_out::get(UINT64_MAX - 8, granted), ::testing::ExitedWithCode(255), "allocate failed: out of memory");
  EXPECT_EXIT(byte_out::get(UINT64_MAX, granted, overflow), ::testing::ExitedWithCode(255),
              "allocate failed: out of memory");
  overflow = true;
  EXPECT_EXIT(byte_out::get(UINT64_MAX - 15, granted, overflow), ::testing::ExitedWithCode(255),
              "allocate failed: out of memory");
  EXPECT_EXIT(byte_out::warmup_shared(1, UINT64_MAX - 40), ::testing::ExitedWithCode(255),
              "allocate failed: out of memory");
}

TEST_F(ByteOutBufferCache, KeepsBlocksUpToTheKeepLimitAndEvictsLarger) {
  std::uint64_t granted = 0;
  void* kept = byte_out::get(262064, granted);
  EXPECT_EQ(granted, 262080u);
  void* evicted = byte_out::get(262065, granted);
  EXPECT_EQ(granted, 262208u);

  cache_type& cache = *threadCache();
  byte_out::put(kept);
  EXPECT_EQ(cache._evictionCount.load(), 0u);
  EXPECT_EQ(freeListLength(cache), 1u);
  byte_out::put(evicted);
  EXPECT_EQ(cache._evictionCount.load(), 1u);
  EXPECT_EQ(freeListLength(cache), 1u);
}

TEST_F(ByteOutBufferCache, OverflowRequestTakesASmallBlockFromOverflowMemory) {
  std::uint64_t granted = 0;
  bool overflow = true;
  void* data = byte_out::get(0, granted, overflow);
  EXPECT_TRUE(overflow);
  EXPECT_EQ(granted, 64u);
  EXPECT_NE(headerOf(data)->overflowSize, 0u);
  std::memset(data, 0x5A, granted);

  cache_type& cache = *threadCache();
  EXPECT_EQ(cache._getCount.load(), 1u);
  EXPECT_EQ(cache._hitCount.load(), 0u);
  EXPECT_EQ(cache._allocationCount.load(), 0u);

  byte_out::put(data);
  EXPECT_EQ(putStackLength(cache), 0u) << "an overflow block goes back to its slab";
  EXPECT_EQ(cache._overflow.putBlockCount(), 1u);
  EXPECT_EQ(cache._putCount.load(), 1u);
}

TEST_F(ByteOutBufferCache, FixedOverflowServesEveryBlockWithAnOverflowFlagFromOverflowMemory) {
  byte_out::setOverflow();
  std::uint64_t granted = 0;
  bool overflow = false;
  void* fromOverflow = byte_out::get(0, granted, overflow);
  EXPECT_TRUE(overflow);
  EXPECT_EQ(granted, 64u);

  // Without the flag the call never touches overflow memory, fixed or not.
  void* fromHeap = byte_out::get(0, granted);
  EXPECT_EQ(granted, 1472u);
  EXPECT_EQ(headerOf(fromHeap)->overflowSize, 0u);

  byte_out::put(fromOverflow);
  byte_out::put(fromHeap);
  EXPECT_EQ(freeListLength(*threadCache()), 1u);
}

TEST_F(ByteOutBufferCache, SetFixedOverflowSetsTheSlabSizeUnlessZero) {
  byte_out::setFixedOverflow(0);
  cache_type& cache = *threadCache();
  EXPECT_TRUE(cache.isFixedOverflow());
  EXPECT_EQ(cache._overflow.slabByteCount(), 0u) << "0 leaves the adaptive slab size alone";

  byte_out::setFixedOverflow(kMiB);
  EXPECT_EQ(cache._overflow.slabByteCount(), kMiB);
  byte_out::setOverflowMaxSlabByteCount(0);
  EXPECT_EQ(cache._overflow.slabByteCount(), 0u);
}

TEST_F(ByteOutBufferCache, BookmarkThreadsTakeFixedOverflowUnlessTheyKeepSharedBuffers) {
  onNewThread([] {
    byte_out::setBookmarkOverflow(true);
    cache_type* cache = threadCache();
    EXPECT_TRUE(cache == nullptr || !cache->isFixedOverflow());
  });
  byte_out::setBookmarkOverflow(false);
  EXPECT_TRUE(threadCache()->isFixedOverflow());
  EXPECT_EQ(threadCache()->_overflow.slabByteCount(), kMiB);
}

TEST_F(ByteOutBufferCache, DowngradeTurnsOverflowUseOffAndUpgradeBackOn) {
  std::uint64_t granted = 0;
  bool overflow = true;
  void* before = byte_out::get(100, granted, overflow);
  ASSERT_TRUE(overflow);

  byte_out::downgrade();
  EXPECT_TRUE(threadCache()->isDowngraded());
  byte_out::setOverflow();  // fixed overflow is ignored while downgraded, too
  overflow = true;
  void* downgraded = byte_out::get(100, granted, overflow);
  EXPECT_FALSE(overflow);
  EXPECT_EQ(granted, 1472u);
  EXPECT_EQ(headerOf(downgraded)->overflowSize, 0u);

  byte_out::upgrade();
  overflow = false;
  void* upgraded = byte_out::get(100, granted, overflow);
  EXPECT_TRUE(overflow);
  EXPECT_EQ(granted, 192u);

  for (void* data : {before, downgraded, upgraded}) {
    byte_out::put(data);
  }
  EXPECT_EQ(threadCache()->_overflow.putBlockCount(), 2u) << "overflow blocks go back to overflow memory";
}

TEST_F(ByteOutBufferCache, DowngradeSkipsCachesThatDoNotFollowItAndReachesOtherThreads) {
  std::atomic<int> phase{0};
  std::atomic<bool> otherDowngraded{false};
  std::thread other([&] {
    std::uint64_t granted;
    byte_out::put(byte_out::get(0, granted));
    phase = 1;
    while (phase.load() != 2) {
      std::this_thread::yield();
    }
    otherDowngraded = threadCache()->isDowngraded();
  });
  while (phase.load() != 1) {
    std::this_thread::yield();
  }
  EXPECT_TRUE(byte_out::disableDowngrade());
  EXPECT_FALSE(byte_out::disableDowngrade());
  byte_out::downgrade();
  phase = 2;
  other.join();
  EXPECT_TRUE(otherDowngraded.load());
  EXPECT_FALSE(threadCache()->isDowngraded());
  byte_out::upgrade();
}

TEST_F(ByteOutBufferCache, OverflowEnabledCacheTurnsToOverflowAtTheByteLimitUntilDisabled) {
  cache_type& cache = *byteOutManager().getCache();
  ASSERT_TRUE(cache.isOverflowEnabled()) << "the byte-out cache starts with overflow enabled";
  // Pretend the thread's heap share is nearly full.
  const std::uint64_t preset = kByteLimit - 1000;
  cache._byteCount.fetch_add(preset);

  std::uint64_t granted = 0;
  bool overflow = false;
  void* fromOverflow = byte_out::get(100, granted, overflow);
  EXPECT_TRUE(overflow);
  EXPECT_EQ(granted, 192u);

  EXPECT_TRUE(byte_out::disableOverflow());
  EXPECT_FALSE(byte_out::disableOverflow());
  overflow = false;
  void* fromHeap = byte_out::get(100, granted, overflow);
  EXPECT_FALSE(overflow);
  EXPECT_EQ(granted, 1472u);
  EXPECT_TRUE(byte_out::enableOverflow());

  byte_out::put(fromOverflow);
  byte_out::put(fromHeap);  // evicted: the cache is over its byte limit
  EXPECT_EQ(cache._evictionCount.load(), 1u);
  cache._byteCount.fetch_sub(preset);
}

TEST_F(ByteOutBufferCache, MinimumAllocationSizeIsAThreadSetting) {
  byte_out::setMinAllocationByteCount(256);
  std::uint64_t granted = 0;
  byte_out::put(byte_out::get(0, granted));
  EXPECT_EQ(granted, 192u);
  onNewThread([] {
    std::uint64_t otherGranted = 0;
    byte_out::put(byte_out::get(0, otherGranted));
    EXPECT_EQ(otherGranted, 1472u);
  });
}

TEST_F(ByteOutBufferCache, PutTransactionHoldsTheOwnersReturnsUntilItEnds) {
  std::vector<void*> blocks;
  std::uint64_t granted;
  for (int i = 0; i < 65; ++i) {
    blocks.push_back(byte_out::get(100, granted));
  }
  void* large = byte_out::get(300000, granted);
  bool overflow = true;
  void* fromOverflow = byte_out::get(0, granted, overflow);
  cache_type& cache = *threadCache();

  EXPECT_TRUE(byte_out::start_put_tx());
  EXPECT_FALSE(byte_out::start_put_tx()) << "nested brackets collapse into the outermost";
  for (int i = 0; i < 64; ++i) {
    byte_out::put(blocks[i]);
  }
  EXPECT_EQ(putStackLength(cache), 0u);
  EXPECT_EQ(freeListLength(cache), 0u);
  EXPECT_EQ(cache.putCount(), 0u) << "chained blocks count as put when the chain is handed over";

  onNewThread([&] { byte_out::put(blocks[64]); });
  EXPECT_EQ(putStackLength(cache), 1u) << "another thread's return goes to the put stack at once";

  // Blocks the cache would not keep bypass the chain.
  byte_out::put(large);
  byte_out::put(fromOverflow);
  EXPECT_EQ(cache._evictionCount.load(), 1u);
  EXPECT_EQ(cache._overflow.putBlockCount(), 1u);
  EXPECT_EQ(putStackLength(cache), 1u);

  byte_out::end_put_tx();
  EXPECT_EQ(putStackLength(cache), 65u);
  EXPECT_EQ(cache.putCount(), 67u);
  byte_out::end_put_tx();  // no transaction: nothing
  EXPECT_TRUE(byte_out::start_put_tx());
  byte_out::end_put_tx();
}

TEST_F(ByteOutBufferCache, CacheDeactivatedDuringATransactionFreesTheChainAtItsEnd) {
  ASSERT_TRUE(byte_out::start_put_tx());
  std::uint64_t granted;
  void* data = byte_out::get(100, granted);
  byte_out::put(data);
  cache_type& cache = *threadCache();
  ASSERT_TRUE(cache.deactivate());
  byte_out::end_put_tx();
  EXPECT_EQ(putStackLength(cache), 0u);
  EXPECT_EQ(cache._byteCount.load(), 0u);
  EXPECT_EQ(cache.putCount(), cache._getCount.load());
}

TEST_F(ByteOutBufferCache, EndingATransactionOnAThreadWithoutACacheMakesNone) {
  onNewThread([] {
    byte_out::end_put_tx();
    byte_out::reset();
    byte_out::warmup_shared(0, 4096);
    EXPECT_EQ(threadCache(), nullptr);
  });
}

TEST_F(ByteOutBufferCache, PrivateCacheServesOverflowBlocksFromItsOwnSlabs) {
  void* privateCache = byte_out::createPrivateCache();
  auto* cache = static_cast<cache_type*>(privateCache);
  EXPECT_TRUE(cache->isPrivate());
  EXPECT_TRUE(cache->isFixedOverflow());
  EXPECT_FALSE(cache->start_put_tx()) << "a private cache never holds a put transaction";

  std::uint64_t granted = 0;
  void* small = byte_out::getPrivate(privateCache, 0, granted);
  EXPECT_EQ(granted, 64u);
  void* large = byte_out::getPrivate(privateCache, 2 * kMiB, granted);
  EXPECT_EQ(granted, 2 * kMiB + 64);
  EXPECT_NE(headerOf(small)->slab, nullptr);
  EXPECT_EQ(headerOf(large)->slab, nullptr) << "a block above 1 MiB is a mapping of its own";
  EXPECT_EQ(cache->_overflow.mappedByteCount(), kMiB + 2 * kMiB + 4096);
  EXPECT_EQ(cache->_getCount.load(), 2u);

  std::uint64_t inUse = 0;
  EXPECT_EQ(byte_out::overflowByteCount(inUse), kMiB + 2 * kMiB + 4096);
  EXPECT_EQ(inUse, 128u + 2 * kMiB + 4096);

  byte_out::put(small);
  byte_out::put(large);
  byte_out::destroyPrivateCache(privateCache);
  EXPECT_EQ(byteOutManager().reapCount(), 1u);
  zarn_memory_cache_manager::reap();
  EXPECT_EQ(byteOutManager().reapCount(), 0u);
}

TEST_F(ByteOutBufferCache, PrivateCacheIsReapedOnlyAfterItsLastBlockReturns) {
  void* privateCache = byte_out::createPrivateCache();
  std::uint64_t granted;
  void* first = byte_out::getPrivate(privateCache, 500, granted);
  void* second = byte_out::getPrivate(privateCache, 500, granted);

  byte_out::destroyPrivateCache(privateCache);
  byte_out::destroyPrivateCache(privateCache);  // no longer a live private cache: nothing
  EXPECT_EQ(byteOutManager().reapCount(), 1u);
  EXPECT_FALSE(static_cast<cache_type*>(privateCache)->isActive());

  zarn_memory_cache_manager::reap();
  EXPECT_EQ(byteOutManager().reapCount(), 1u);
  onNewThread([&] { byte_out::put(first); });
  zarn_memory_cache_manager::reap();
  EXPECT_EQ(byteOutManager().reapCount(), 1u) << "one block is still queued";
  onNewThread([&] { byte_out::put(second); });
  zarn_memory_cache_manager::reap();
  EXPECT_EQ(byteOutManager().reapCount(), 0u);

  std::uint64_t inUse = 1;
  EXPECT_EQ(byte_out::overflowByteCount(inUse), 0u);
  EXPECT_EQ(inUse, 0u);
}

TEST_F(ByteOutBufferCache, DestroyingSomethingThatIsNoPrivateCacheDoesNothing) {
  std::uint64_t granted;
  byte_out::put(byte_out::get(0, granted));
  byte_out::destroyPrivateCache(nullptr);
  byte_out::destroyPrivateCache(threadCache());
  EXPECT_TRUE(threadCache()->isActive());
  EXPECT_EQ(byteOutManager().reapCount(), 0u);
}

TEST_F(ByteOutBufferCache, WarmupLeavesAThousandAndTwentyFourWrittenBlocksForReuse) {
  byte_out::warmup();
  cache_type& cache = *threadCache();
  EXPECT_EQ(cache._byteCount.load(), 1703936u);
  EXPECT_EQ(cache._allocationCount.load(), 1024u);
  EXPECT_EQ(freeListLength(cache), 1024u);
  // The first block taken was given back last, so it lies on top.
  for (header_type* block = cache._freeList.load(); block != nullptr; block = block->next) {
    ASSERT_EQ(block->size, 1600u);
    const auto* bytes = static_cast<const unsigned char*>(header_type::dataOf(block));
    ASSERT_EQ(bytes[0], 0u);
    ASSERT_EQ(bytes[1599], 0u);
  }

  // The next gets reuse the warm blocks.
  std::uint64_t granted;
  byte_out::put(byte_out::get(1000, granted));
  EXPECT_EQ(cache._hitCount.load(), 1u);
  EXPECT_EQ(cache._allocationCount.load(), 1024u);
}

TEST_F(ByteOutBufferCache, WarmupOfAFixedOverflowThreadUsesOverflowMemory) {
  byte_out::setOverflow();
  byte_out::warmup();
  cache_type& cache = *threadCache();
  EXPECT_EQ(cache._overflow.getBlockCount(), 1024u);
  EXPECT_EQ(cache._overflow.getByteCount(), 1024u * 1664);
  EXPECT_EQ(cache._overflow.putBlockCount(), 1024u);
  EXPECT_EQ(putStackLength(cache), 0u);
  EXPECT_EQ(cache._allocationCount.load(), 0u);
}

TEST_F(ByteOutBufferCache, SharedWarmupTakesCountBlocksOfTheRequestPlusEighty) {
  byte_out::setOverflow();  // does not apply to the shared warm-up
  byte_out::warmup_shared(3, 2000);
  cache_type& cache = *threadCache();
  EXPECT_EQ(freeListLength(cache), 3u);
  EXPECT_EQ(cache._byteCount.load(), 3u * 2176);  // 2000 + 80 + 64 rounded up to 128
  EXPECT_EQ(cache._overflow.getBlockCount(), 0u);
}

TEST_F(ByteOutBufferCache, ResetEmptiesTheThreadsCacheAndItsIdleOverflowSlab) {
  std::uint64_t granted;
  bool overflow = true;
  void* fromOverflow = byte_out::get(0, granted, overflow);
  void* fromHeap = byte_out::get(0, granted);
  byte_out::put(fromOverflow);
  byte_out::put(fromHeap);
  cache_type& cache = *threadCache();
  ASSERT_NE(cache._overflow.currentSlab(), nullptr);

  byte_out::reset();
  EXPECT_EQ(cache._byteCount.load(), 0u);
  EXPECT_EQ(putStackLength(cache), 0u);
  EXPECT_EQ(cache._overflow.currentSlab(), nullptr);
  EXPECT_EQ(cache._overflow.liveMappedByteCount(), 0u);
  EXPECT_TRUE(cache.isActive());
}

TEST_F(ByteOutBufferCache, InstalledMappingFunctionsMapAndUnmapTheThreadsSlabs) {
  struct calls {
    std::atomic<int> map{0};
    std::atomic<int> unmap{0};
  } counted;
  bex::memory::mmap_impl impl(
      [&counted](std::uint64_t byteCount, int flags) {
        ++counted.map;
        return bex::system::memory::mmap(byteCount, flags);
      },
      [&counted](void* address, std::uint64_t byteCount) {
        ++counted.unmap;
        bex::system::memory::munmap(address, byteCount);
      });
  byte_out::setFixedOverflow(kMiB);
  byte_out::setMmapImpl(impl);
  std::uint64_t granted;
  bool overflow = false;
  byte_out::put(byte_out::get(0, granted, overflow));
  byte_out::reset();
  EXPECT_EQ(counted.map.load(), 1);
  EXPECT_EQ(counted.unmap.load(), 1);

  byte_out::unsetMmapImpl();
  byte_out::put(byte_out::get(0, granted, overflow));
  byte_out::reset();
  EXPECT_EQ(counted.map.load(), 1) << "the installed functions stay but are not called";
  EXPECT_EQ(counted.unmap.load(), 1);
}

}  // namespace
