#include "toolkit/lockfree/mpmc_hash_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "tests/toolkit/lockfree/mpmc_hash_map_fixtures.h"
#include "toolkit/memory/mmap.h"
#include "toolkit/util/system/system.h"
#include "toolkit/util/zarn_string.h"

namespace bex::lockfree {
namespace {

using namespace _mpmc_hash_map_detail;
using testing::contracting_constants;
using testing::counted_value;
using testing::identity_map;
using testing::makeValue;
using testing::map_value_object;
using testing::refsOf;
using testing::stateOf;

constexpr std::uint64_t kLock = bs_state_lock_bit;
constexpr std::uint64_t kChain = bs_state_list_active_bit;
constexpr std::uint64_t kStep = bs_state_counter;

std::uint64_t slotBit(unsigned k) { return bs_state_embed_active_bit << k; }

// ---- geometry ----

struct geometry_case {
  std::uint64_t buckets;
  std::uint64_t maxSegments;
  std::uint64_t valueWords;
  std::uint64_t segments;
  std::uint64_t bytes;
  std::uint64_t capacity;
};

template <std::size_t Words>
std::uint64_t bytesFor(std::uint64_t buckets, std::uint64_t segments) {
  return tableByteCount(buckets, segments, table_layout<Words>::kBucketByteCount, table_layout<Words>::kBlockByteCount);
}

TEST(MpmcHashMapGeometry, BlockCountsSizesAndCapacities) {
  const geometry_case cases[] = {
      {1, 0, 1, 1, 64 + 2 * 400, 3 + 16},
      {16, 0, 1, 8, 16 * 64 + 9 * 400, 176},
      {32, 0, 1, 8, 5648, 224},
      {64, 0, 1, 8, 7696, 64 * 3 + 128},
      {512, 0, 1, 8, 36368, 512 * 3 + 128},
      {1024, 0, 1, 8, 69136, 1024 * 3 + 128},
      {2048, 0, 1, 16, 2048 * 64 + 17 * 400, 2048 * 3 + 256},
      {4096, 0, 1, 32, 275344, 12800},
      {4194304, 0, 1, 131072, 4194304ULL * 64 + 131073ULL * 400, 4194304ULL * 3 + 131072ULL * 16},
      {4194304, 131072, 1, 131072, 4194304ULL * 64 + 131073ULL * 400, 4194304ULL * 3 + 131072ULL * 16},
      {8388608, 0, 1, 262144, 8388608ULL * 64 + 262145ULL * 400, 8388608ULL * 3 + 262144ULL * 16},
      {8388608, 131072, 1, 131072, 8388608ULL * 64 + 131073ULL * 400, 8388608ULL * 3 + 131072ULL * 16},
      {64, 0, 2, 8, 10352, 312},
      {64, 0, 4, 8, 64 * 192 + 9 * 784, 64 * 3 + 128},
  };
  for (const geometry_case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.buckets << " buckets, cap " << c.maxSegments << ", " << c.valueWords
                                      << " words");
    const std::uint64_t segments = segmentCountFor(c.buckets, c.maxSegments);
    EXPECT_EQ(segments, c.segments);
    switch (c.valueWords) {
      case 1:
        EXPECT_EQ(bytesFor<1>(c.buckets, segments), c.bytes);
        EXPECT_EQ(table_layout<1>::capacityFor(c.buckets, segments), c.capacity);
        break;
      case 2:
        EXPECT_EQ(bytesFor<2>(c.buckets, segments), c.bytes);
        EXPECT_EQ(table_layout<2>::capacityFor(c.buckets, segments), c.capacity);
        break;
      default:
        EXPECT_EQ(bytesFor<4>(c.buckets, segments), c.bytes);
        EXPECT_EQ(table_layout<4>::capacityFor(c.buckets, segments), c.capacity);
        break;
    }
  }
}

TEST(MpmcHashMapGeometry, SizesThatCannotBeRepresentedEndTheProcess) {
  EXPECT_DEATH(tableByteCount(std::uint64_t{1} << 60, 8, 64, 400), "allocate failed: out of memory");
  EXPECT_DEATH(roundUpToPowerOfTwo((std::uint64_t{1} << 63) + 1), "allocate failed: out of memory");
}

TEST(MpmcHashMapGeometry, SmallTablesComeFromTheHeapAndLargeOnesAreMappedInWholePages) {
  struct tag {};
  const std::uint64_t page = system::pageSize();
  const std::uint64_t mappedBefore = _mmap_detail::g_mappedCount.load();
  {
    mpmc_hash_map<unsigned long, unsigned long, tag> heap(512);
    EXPECT_EQ(heap.memoryByteCount(), 36368u);
    EXPECT_EQ(heap.capacity(), 512u * 3 + 128);
    EXPECT_EQ(_mmap_detail::g_mappedCount.load(), mappedBefore);
  }
  const std::uint64_t unmappedBefore = _mmap_detail::g_unmappedCount.load();
  {
    mpmc_hash_map<unsigned long, unsigned long, tag> mapped(1024);
    EXPECT_EQ(mapped.memoryByteCount(), (69136 + page - 1) / page * page);
    EXPECT_EQ(_mmap_detail::g_mappedCount.load(), mappedBefore + 1);
  }
  EXPECT_EQ(_mmap_detail::g_unmappedCount.load(), unmappedBefore + 1);

  std::uint64_t justBelow = 65535;
  void* heapBlock = mpmc_hash_map_allocator::allocate(justBelow);
  EXPECT_EQ(justBelow, 65535u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(heapBlock) % 128, 0u);
  mpmc_hash_map_allocator::deallocate(heapBlock, justBelow);
  EXPECT_EQ(_mmap_detail::g_mappedCount.load(), mappedBefore + 1);
}

TEST(MpmcHashMapGeometry, NodesLieInBlocksOnMultiplesOfTheBlockSizeAndGoOutFromTheEnd) {
  struct tag {};
  mpmc_hash_map<unsigned long, unsigned long, tag> map(16);
  const auto* table = map.table();
  ASSERT_EQ(table->_segmentCount, 8u);
  EXPECT_EQ(table->_bucketMask, 15u);
  for (std::uint64_t i = 0; i < table->_segmentCount; ++i) {
    const auto& block = table->_pSegment[i];
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&block) % 400, 0u);
    EXPECT_EQ(block._pHead, &block._nodes[15]);
    EXPECT_EQ(block._nodes[0]._pNext, nullptr);
  }
  EXPECT_GE(reinterpret_cast<std::uintptr_t>(table->_pSegment), reinterpret_cast<std::uintptr_t>(table->_pBucket + 16));
}

// ---- flag-word arithmetic ----

struct flags_tag {};
using plain_map = identity_map<unsigned long, flags_tag>;

// Keys i * 16 all fall into bucket 0 of a 16-bucket identity map.
constexpr unsigned long key(unsigned long i) { return i * 16; }

TEST(MpmcHashMapFlags, InsertFillsSlotsThenTheChainAndANoOpChangesNothing) {
  plain_map map;
  std::uint64_t expected = 0;
  for (unsigned k = 0; k < 3; ++k) {
    ASSERT_TRUE(map.insert(key(k), k));
    expected = (expected | slotBit(k)) + kStep + 1;
    EXPECT_EQ(stateOf(map, 0), expected) << "slot " << k;
  }
  ASSERT_TRUE(map.insert(key(3), 3));
  expected = (expected | kChain) + kStep;
  EXPECT_EQ(stateOf(map, 0), expected);
  EXPECT_EQ(map.table()->_pBucket[0]._pHead->_key[0], key(3));

  EXPECT_FALSE(map.insert(key(1), 99));
  EXPECT_FALSE(map.insert(key(3), 99));
  EXPECT_EQ(map.erase(key(7)), 0u);
  EXPECT_EQ(stateOf(map, 0), expected);
  unsigned long value = 0;
  EXPECT_TRUE(map.find(key(1), value));
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(map.size(), 4u);

  EXPECT_EQ(map.erase(5), 0u);  // an empty bucket
  EXPECT_EQ(stateOf(map, 5), 0u);
}

TEST(MpmcHashMapFlags, EraseKeepsSlotsPackedWithTheSpecifiedVersionSteps) {
  {
    SCOPED_TRACE("the only entry");
    plain_map map;
    map.insert(key(0), 0);
    const std::uint64_t before = stateOf(map, 0);
    EXPECT_EQ(map.erase(key(0)), 1u);
    EXPECT_EQ(stateOf(map, 0), before + kStep - 1);
    EXPECT_EQ(stateOf(map, 0) & 7, 0u);
  }
  {
    SCOPED_TRACE("slot 0 of three, no chain: slot 2 moves to slot 0 and keeps its words");
    plain_map map;
    for (unsigned k = 0; k < 3; ++k) {
      map.insert(key(k), 100 + k);
    }
    const std::uint64_t before = stateOf(map, 0);
    EXPECT_EQ(map.erase(key(0)), 1u);
    EXPECT_EQ(stateOf(map, 0), before + 511);
    const auto& bucket = map.table()->_pBucket[0];
    EXPECT_EQ(bucket._key[0][0], key(2));
    EXPECT_EQ(bucket._value[0][0], 102u);
    EXPECT_EQ(bucket._key[2][0], key(2));
    unsigned long value = 0;
    EXPECT_TRUE(map.find(key(2), value));
    EXPECT_EQ(value, 102u);
    EXPECT_FALSE(map.find(key(0), value));
  }
  {
    SCOPED_TRACE("slot 1 of a full bucket with two chain nodes: the chain head refills it");
    plain_map map;
    for (unsigned k = 0; k < 5; ++k) {
      map.insert(key(k), 100 + k);
    }
    const std::uint64_t before = stateOf(map, 0);
    EXPECT_EQ(map.erase(key(1)), 1u);
    EXPECT_EQ(stateOf(map, 0), before + 3 * kStep);
    const auto& bucket = map.table()->_pBucket[0];
    EXPECT_EQ(bucket._key[1][0], key(4));  // the newest node was first in the chain
    ASSERT_NE(bucket._pHead, nullptr);
    EXPECT_EQ(bucket._pHead->_key[0], key(3));
    EXPECT_EQ(bucket._pHead->_pNext, nullptr);
    EXPECT_EQ(map.size(), 4u);
  }
  {
    SCOPED_TRACE("the only chain node: the chain flag clears and the node heads its block's free list");
    plain_map map;
    for (unsigned k = 0; k < 4; ++k) {
      map.insert(key(k), 100 + k);
    }
    const auto* node = map.table()->_pBucket[0]._pHead;
    const std::uint64_t before = stateOf(map, 0);
    EXPECT_EQ(map.erase(key(3)), 1u);
    EXPECT_EQ(stateOf(map, 0), (before & ~kChain) + kStep);
    const auto address = reinterpret_cast<std::uintptr_t>(node);
    const auto* block = reinterpret_cast<const plain_map::segment_type*>(address / 400 * 400);
    EXPECT_EQ(block->_pHead, node);
  }
}

TEST(MpmcHashMapFlags, UpdateHidesAnInlineSlotWhileItChangesAndReplacesChainValuesInPlace) {
  plain_map map;
  for (unsigned k = 0; k < 4; ++k) {
    EXPECT_TRUE(map.update(key(k), k));
  }
  const std::uint64_t before = stateOf(map, 0);
  EXPECT_FALSE(map.update(key(1), 11));
  EXPECT_EQ(stateOf(map, 0), before + 2 * kStep);
  EXPECT_FALSE(map.update(key(3), 33));
  EXPECT_EQ(stateOf(map, 0), before + 3 * kStep);
  unsigned long value = 0;
  EXPECT_TRUE(map.find(key(1), value));
  EXPECT_EQ(value, 11u);
  EXPECT_TRUE(map.find(key(3), value));
  EXPECT_EQ(value, 33u);
  EXPECT_EQ(map.size(), 4u);
}

// ---- growth and contraction ----

template <typename Map>
void expectAll(const Map& map, unsigned long count, unsigned long stride) {
  for (unsigned long i = 0; i < count; ++i) {
    unsigned long value = 0;
    ASSERT_TRUE(map.find(i * stride, value)) << i;
    ASSERT_EQ(value, i);
  }
  EXPECT_EQ(map.size(), count);
}

TEST(MpmcHashMapGrowth, TheInsertThatFindsNoFreeNodeGrowsByTheFactor) {
  struct tag2 {};
  struct tag4 {};
  identity_map<unsigned long, tag2> byTwo;
  identity_map<unsigned long, tag4, mpmc_hash_map_constants<16, 4>> byFour;
  // Bucket 0 holds 3 inline entries and all 128 nodes of the 16-bucket table.
  for (unsigned long i = 0; i < 131; ++i) {
    byTwo.insert(i * 16, i);
    byFour.insert(i * 16, i);
  }
  EXPECT_EQ(byTwo.bucket_count(), 16u);
  EXPECT_EQ(byFour.bucket_count(), 16u);
  byTwo.insert(131 * 16, 131);
  byFour.insert(131 * 16, 131);
  EXPECT_EQ(byTwo.bucket_count(), 32u);
  EXPECT_EQ(byFour.bucket_count(), 64u);
  expectAll(byTwo, 132, 16);
  expectAll(byFour, 132, 16);
  EXPECT_EQ(byTwo.capacity(), 32u * 3 + 128);
}

TEST(MpmcHashMapGrowth, ATableTooSmallForTheCollisionsIsDiscardedAndDoubled) {
  struct tag {};
  identity_map<unsigned long, tag> map;
  // Multiples of 1024 share bucket 0 of every table up to 1024 buckets, whose pools hold 128 nodes.
  for (unsigned long i = 0; i < 132; ++i) {
    map.insert(i * 1024, i);
  }
  EXPECT_EQ(map.bucket_count(), 2048u);
  expectAll(map, 132, 1024);
}

TEST(MpmcHashMapGrowth, MixedKeysThatShareTheirLowBitsDoNotInflateTheTable) {
  struct tag {};
  mpmc_hash_map<unsigned long, unsigned long, tag> map;
  for (unsigned long i = 0; i < 20000; ++i) {
    map.insert(i << 24, i);
  }
  EXPECT_LE(map.bucket_count(), 32768u);
  expectAll(map, 20000, std::uint64_t{1} << 24);
}

using shrinking_map_4096 = identity_map<unsigned long, struct shrink_tag, contracting_constants<4096, 4>>;

TEST(MpmcHashMapContraction, ErasingTheLastEntryShrinksAContractingMapToItsFirstSize) {
  shrinking_map_4096 map;
  map.insert(1, 1);
  map.resize(16384);
  ASSERT_EQ(map.bucket_count(), 16384u);
  map.insert(2, 2);
  map.erase(1);
  EXPECT_EQ(map.bucket_count(), 16384u);
  map.erase(2);
  EXPECT_EQ(map.bucket_count(), 4096u);

  struct tag {};
  identity_map<unsigned long, tag, mpmc_hash_map_constants<4096, 4>> fixed;
  fixed.insert(1, 1);
  fixed.resize(16384);
  fixed.erase(1);
  EXPECT_EQ(fixed.bucket_count(), 16384u);
}

TEST(MpmcHashMapContraction, AShrinkingRequestIsGrantedOnlyAsTheEntryCountAllows) {
  struct tag {};
  struct contraction_case {
    std::uint64_t entries;
    std::uint64_t expectedBuckets;
  };
  for (const contraction_case c : {contraction_case{0, 4096}, {1000, 4096}, {5000, 16384}}) {
    SCOPED_TRACE(c.entries);
    identity_map<unsigned long, tag, mpmc_hash_map_constants<4096, 4>> map;
    map.resize(16384);
    for (unsigned long i = 0; i < c.entries; ++i) {
      map.insert(i, i);
    }
    const auto* table = map.table();
    map.resize(4096);
    EXPECT_EQ(map.bucket_count(), c.expectedBuckets);
    if (c.expectedBuckets == 16384) {
      EXPECT_EQ(map.table(), table);
      for (std::uint64_t b = 0; b < 16384; ++b) {
        ASSERT_EQ(stateOf(map, b) & kLock, 0u) << b;
      }
    }
    expectAll(map, c.entries, 1);
  }
}

TEST(MpmcHashMapContraction, AMapSizedAtRunTimeShrinksNoLowerThanItsFirstTable) {
  struct tag {};
  struct contraction_case {
    std::uint64_t entries;
    std::uint64_t expectedBuckets;
  };
  for (const contraction_case c : {contraction_case{50, 64}, {100, 1024}, {0, 1024}}) {
    SCOPED_TRACE(c.entries);
    identity_map<unsigned long, tag, mpmc_hash_map_constants<4096, 2>> map(0);
    EXPECT_EQ(map.bucket_count(), 0u);
    map.resize(64);
    EXPECT_EQ(map.initialBucketCount(), 64u);
    map.resize(1024);
    for (unsigned long i = 0; i < c.entries; ++i) {
      map.insert(i, i);
    }
    map.resize(64);
    EXPECT_EQ(map.bucket_count(), c.expectedBuckets);
    expectAll(map, c.entries, 1);
  }
}

TEST(MpmcHashMapContraction, EntriesThatDoNotFitTheSmallerTableEndInALargerOne) {
  struct tag {};
  identity_map<unsigned long, tag, contracting_constants<256, 2>> map;
  map.resize(4096);
  for (unsigned long i = 0; i < 200; ++i) {
    map.insert(i * 4096, i);
  }
  map.resize(256);  // granted at 256, but bucket 0 needs 197 chain nodes
  EXPECT_EQ(map.bucket_count(), 2048u);
  expectAll(map, 200, 4096);
}

TEST(MpmcHashMapResize, RequestsAreRaisedToPowersOfTwoAndTablelessMapsGetTheirFirstTable) {
  struct tag {};
  mpmc_hash_map<unsigned long, unsigned long, tag, mpmc_hash_map_constants<16, 2>> map;
  map.insert(7, 7);
  map.resize(1000);
  EXPECT_EQ(map.bucket_count(), 1024u);
  const auto* table = map.table();
  map.resize(1024);
  EXPECT_EQ(map.table(), table);
  map.resize(0);  // the constants' count, a contraction granted for one entry
  EXPECT_EQ(map.bucket_count(), 16u);
  EXPECT_EQ(map.size(), 1u);

  mpmc_hash_map<unsigned long, unsigned long, tag> none(0);
  none.resize(0);
  EXPECT_EQ(none.table(), nullptr);
  EXPECT_FALSE(none.contains(1));
  none.resize(100);
  EXPECT_EQ(none.bucket_count(), 128u);
  EXPECT_EQ(none.initialBucketCount(), 128u);

  mpmc_hash_map<unsigned long, unsigned long, tag> firstWrite(0);
  EXPECT_TRUE(firstWrite.insert(3, 4));
  EXPECT_EQ(firstWrite.bucket_count(), 16u);
}

// ---- the parallel mover hook ----

struct threaded_mover {
  static constexpr bool parallel = true;
  static constexpr std::uint64_t min_bucket_count = 64;
  static inline std::uint64_t s_calls = 0;

  static void execute(std::uint64_t count, const mpmc_hash_map_parallel_function& move, void* newTable) {
    ++s_calls;
    std::vector<std::thread> workers;
    const std::uint64_t parts = 4;
    for (std::uint64_t p = 0; p < parts; ++p) {
      workers.emplace_back([&, p] { move(count * p / parts, count * (p + 1) / parts, newTable); });
    }
    for (std::thread& worker : workers) {
      worker.join();
    }
  }
};

TEST(MpmcHashMapResize, LargeGrowthsOfParallelMapsMoveOnTheExecutorAndEverythingElseStaysSequential) {
  struct tag {};
  using traits = mpmc_hash_map_traits<unsigned long, unsigned long, mpmc_hash_map_identity_key_traits<unsigned long>,
                                      mpmc_hash_map_allocator, threaded_mover>;
  mpmc_hash_map<unsigned long, unsigned long, tag, contracting_constants<16, 2>, traits> map;
  for (unsigned long i = 0; i < 300; ++i) {
    map.insert(i * 7, i);
  }
  const std::uint64_t grown = map.bucket_count();
  EXPECT_EQ(grown, 64u);
  EXPECT_EQ(threaded_mover::s_calls, 0u) << "growth up to 64 buckets is sequential";
  map.resize(16 * grown);
  EXPECT_EQ(threaded_mover::s_calls, 1u);
  EXPECT_EQ(map.bucket_count(), 16 * grown);
  expectAll(map, 300, 7);
  for (std::uint64_t b = 0; b < map.bucket_count(); ++b) {
    ASSERT_EQ(stateOf(map, b) & kLock, 0u);
  }
  for (unsigned long i = 0; i < 300; ++i) {
    map.erase(i * 7);
  }
  EXPECT_EQ(map.bucket_count(), 16u);
  EXPECT_EQ(threaded_mover::s_calls, 1u) << "a contraction is sequential";
}

// ---- counted keys and values ----

struct counted_tag {};
using counted_map = identity_map<counted_value, counted_tag>;

class MpmcHashMapCounted : public ::testing::Test {
 protected:
  void SetUp() override {
    _liveBefore = map_value_object::s_live.load();
    _releasedBefore = map_value_object::s_released.load();
  }
  std::int64_t live() const { return map_value_object::s_live.load() - _liveBefore; }
  std::uint64_t released() const { return map_value_object::s_released.load() - _releasedBefore; }

 private:
  std::int64_t _liveBefore = 0;
  std::uint64_t _releasedBefore = 0;
};

TEST_F(MpmcHashMapCounted, FindTakesOneReferenceAndReleasesWhatTheOutputHeld) {
  counted_map map;
  counted_value stored = makeValue(1);
  map.insert(5, stored);
  EXPECT_EQ(refsOf(stored), 2u);
  counted_value out = makeValue(2);
  ASSERT_TRUE(map.find(5, out));
  EXPECT_EQ(out.get(), stored.get());
  EXPECT_EQ(released(), 1u);
  EXPECT_EQ(refsOf(stored), 3u);
  ASSERT_TRUE(map.find(5, out));
  EXPECT_EQ(refsOf(stored), 3u);
  EXPECT_FALSE(map.find(6, out));
  EXPECT_EQ(out.get(), stored.get());
}

TEST_F(MpmcHashMapCounted, InsertUpdateAndEraseKeepExactlyTheMapsOwnReference) {
  counted_map map;
  counted_value first = makeValue(1);
  counted_value second = makeValue(2);
  map.insert(5, first);
  EXPECT_FALSE(map.insert(5, second));
  EXPECT_EQ(refsOf(first), 2u);
  EXPECT_EQ(refsOf(second), 1u);

  // A replaced or erased value keeps the map's reference in this thread's retire list until it is released.
  EXPECT_FALSE(map.update(5, first));
  EXPECT_EQ(refsOf(first), 3u);
  counted_map::_releaseRetired();
  EXPECT_EQ(refsOf(first), 2u);
  EXPECT_EQ(released(), 0u);

  EXPECT_FALSE(map.update(5, second));
  counted_map::_releaseRetired();
  EXPECT_EQ(refsOf(first), 1u);
  EXPECT_EQ(refsOf(second), 2u);

  map.update(6, makeValue(3));
  EXPECT_FALSE(map.update(6, second));
  EXPECT_EQ(released(), 0u);
  counted_map::_releaseRetired();
  EXPECT_EQ(released(), 1u) << "the replaced value had no other holder";

  counted_value out = makeValue(4);
  EXPECT_EQ(map.erase(5, out), 1u);
  EXPECT_EQ(out.get(), second.get());
  EXPECT_EQ(refsOf(second), 4u);  // `second`, `out`, the entry of key 6 and the retired entry of key 5
  counted_map::_releaseRetired();
  EXPECT_EQ(refsOf(second), 3u);
  EXPECT_EQ(map.erase(5, out), 0u);
  EXPECT_EQ(out.get(), second.get());

  map.insert(7, makeValue(5));
  const std::uint64_t before = released();
  EXPECT_EQ(map.erase(7), 1u);
  EXPECT_EQ(released(), before);
  counted_map::_releaseRetired();
  EXPECT_EQ(released(), before + 1);
}

TEST_F(MpmcHashMapCounted, DestroyingTheMapReleasesEveryValueOnceAndOnlyLiveEntries) {
  {
    counted_map map;
    // Bucket 0: three inline entries and a chain; then erasures leave stale slots and free nodes behind.
    for (unsigned long i = 0; i < 40; ++i) {
      map.insert(i * 16, makeValue(i));
    }
    for (unsigned long i = 1; i < 40; i += 3) {
      map.erase(i * 16);
    }
    map.insert(3, counted_value());  // a null value is skipped
    counted_map::_releaseRetired();
    EXPECT_EQ(live(), 40 - 13);
  }
  EXPECT_EQ(live(), 0);
  EXPECT_EQ(released(), 40u);
}

TEST_F(MpmcHashMapCounted, GrowthAndContractionKeepEveryReferenceCount) {
  identity_map<counted_value, counted_tag, contracting_constants<16, 2>> map;
  std::vector<counted_value> values;
  for (unsigned long i = 0; i < 200; ++i) {
    values.push_back(makeValue(i));
    map.insert(i * 1024, values.back());  // forces discarded attempts at 32 to 1024 buckets
  }
  EXPECT_EQ(map.bucket_count(), 2048u);
  for (const counted_value& value : values) {
    ASSERT_EQ(refsOf(value), 2u);
  }
  for (unsigned long i = 0; i < 200; ++i) {
    map.erase(i * 1024);
  }
  decltype(map)::_releaseRetired();
  EXPECT_EQ(map.bucket_count(), 16u);
  for (const counted_value& value : values) {
    ASSERT_EQ(refsOf(value), 1u);
  }
  EXPECT_EQ(released(), 0u);
}

TEST_F(MpmcHashMapCounted, ClearReleasesTheEntriesAndInstallsTheConstantsTable) {
  identity_map<counted_value, counted_tag, mpmc_hash_map_constants<32, 2>> map(256);
  for (unsigned long i = 0; i < 100; ++i) {
    map.insert(i, makeValue(i));
  }
  map.clear();
  EXPECT_EQ(map.size(), 0u);
  EXPECT_EQ(map.bucket_count(), 32u);
  EXPECT_EQ(released(), 100u);
  const auto* table = map.table();
  map.clear();
  EXPECT_NE(map.table(), table) << "an empty map still gets a new table";
  EXPECT_TRUE(map.insert(1, makeValue(1)));
}

TEST_F(MpmcHashMapCounted, DropReleasesTheEntriesAndLeavesNoTable) {
  identity_map<counted_value, counted_tag, mpmc_hash_map_constants<32, 2>> map(256);
  for (unsigned long i = 0; i < 100; ++i) {
    map.insert(i, makeValue(i));
  }
  map.drop();
  EXPECT_EQ(map.table(), nullptr);
  EXPECT_EQ(map.size(), 0u);
  EXPECT_EQ(released(), 100u);
  EXPECT_EQ(live(), 0);
}

TEST_F(MpmcHashMapCounted, AMapSharedThroughAnIntrusivePointerGoesWithItsLastReference) {
  using shared_map = mpmc_hash_map<unsigned long, counted_value, counted_tag>;
  bex::intrusive_pointer<shared_map> holder(new shared_map);
  holder->insert(1, makeValue(1));
  bex::intrusive_pointer<shared_map> other = holder;
  holder.reset();
  EXPECT_EQ(live(), 1);
  other.reset();
  EXPECT_EQ(live(), 0);
}

TEST(MpmcHashMapStrings, StringKeysMatchByBytesAndHoldOneReferenceEach) {
  struct tag {};
  zarn::zarn_string name("orders/region/7");
  {
    using map_type = mpmc_hash_map<zarn::zarn_string, unsigned long, tag>;
    map_type map;
    EXPECT_TRUE(map.insert(name, 7));
    EXPECT_EQ(name.pImpl()->refs(), 2u);
    unsigned long value = 0;
    EXPECT_TRUE(map.find(zarn::zarn_string("orders/region/7"), value));
    EXPECT_EQ(value, 7u);
    EXPECT_FALSE(map.insert(zarn::zarn_string("orders/region/7"), 8));
    EXPECT_FALSE(map.contains(zarn::zarn_string("orders/region/")));
    EXPECT_EQ(map.erase(zarn::zarn_string("orders/region/7")), 1u);
    map_type::_releaseRetired();
    EXPECT_EQ(name.pImpl()->refs(), 1u);
    map.insert(name, 7);
  }
  EXPECT_EQ(name.pImpl()->refs(), 1u);
}

// Removed keys wait in the retire list until the strings they keep pass its byte bound, then go at once.
TEST(MpmcHashMapStrings, RemovedStringsGoOnceTheyKeepTooManyBytes) {
  struct tag {};
  using map_type = testing::batch_map<zarn::zarn_string, unsigned long, tag, 64, 4096>;
  const zarn::zarn_string small("orders/region/7");
  const zarn::zarn_string large(5000, 'x');
  map_type map;
  map.insert(small, 1);
  map.insert(large, 2);
  map.erase(small);
  EXPECT_EQ(small.pImpl()->refs(), 2u);
  map.erase(large);
  EXPECT_EQ(small.pImpl()->refs(), 1u);
  EXPECT_EQ(large.pImpl()->refs(), 1u);
}

TEST(MpmcHashMapStrings, PairValuesUseTheWideBucketAndReleaseTheirStrings) {
  struct tag {};
  using pair = std::pair<zarn::zarn_string, unsigned long>;
  using map_type = identity_map<pair, tag, mpmc_hash_map_constants<64, 2>>;
  static_assert(map_type::S == 4 && sizeof(map_type::bucket_type) == 128 && sizeof(map_type::segment_type) == 240);
  zarn::zarn_string topic("topic/a");
  {
    map_type map;
    for (unsigned long i = 0; i < 20; ++i) {
      map.insert(i * 64, pair(topic, i));
    }
    EXPECT_EQ(topic.pImpl()->refs(), 21u);
    pair out;
    EXPECT_TRUE(map.find(64 * 19, out));
    EXPECT_EQ(out.second, 19u);
    out = pair();
    map.update(0, pair(zarn::zarn_string("topic/b"), 0));
    map_type::_releaseRetired();
    EXPECT_EQ(topic.pImpl()->refs(), 20u);
  }
  EXPECT_EQ(topic.pImpl()->refs(), 1u);
}

// ---- traversal ----

TEST(MpmcHashMapTraversal, IterationVisitsBucketsInOrderInlineSlotsThenTheChain) {
  struct tag {};
  identity_map<unsigned long, tag> map;
  EXPECT_EQ(map.begin(), map.end());
  map.insert(15, 1);
  auto it = map.begin();
  EXPECT_EQ(it._bucketIndex, 15u);
  map.erase(15);

  for (unsigned long i = 0; i < 5; ++i) {
    map.insert(i * 16 + 3, i);
  }
  map.insert(1, 100);
  std::vector<unsigned long> keys;
  for (auto entry = map.begin(); entry != map.end(); ++entry) {
    keys.push_back(entry.key());
    EXPECT_EQ((*entry).first, entry.key());
  }
  const std::vector<unsigned long> expected{1, 3, 19, 35, 67, 51};
  EXPECT_EQ(keys, expected);
}

TEST(MpmcHashMapTraversal, VisitSeesEveryEntryOnceAndLeavesVersionsAlone) {
  struct tag {};
  identity_map<unsigned long, tag> map;
  int calls = 0;
  map.visit([&calls](unsigned long, unsigned long) { ++calls; });
  EXPECT_EQ(calls, 0);
  for (std::uint64_t b = 0; b < 16; ++b) {
    EXPECT_EQ(stateOf(map, b), 0u);
  }

  std::map<unsigned long, unsigned long> seen;
  for (unsigned long i = 0; i < 50; ++i) {
    map.insert(i * 3, i);
  }
  std::vector<std::uint64_t> before;
  for (std::uint64_t b = 0; b < map.bucket_count(); ++b) {
    before.push_back(stateOf(map, b));
  }
  map.visit([&seen](unsigned long k, unsigned long v) { EXPECT_TRUE(seen.emplace(k, v).second); });
  EXPECT_EQ(seen.size(), 50u);
  for (std::uint64_t b = 0; b < map.bucket_count(); ++b) {
    EXPECT_EQ(stateOf(map, b), before[b]);
  }
}

TEST(MpmcHashMapTraversal, AThrowingVisitorLeavesNoBucketLockedAndTheRightFree) {
  struct tag {};
  identity_map<unsigned long, tag> map;
  for (unsigned long i = 0; i < 10; ++i) {
    map.insert(i, i);
  }
  EXPECT_THROW(map.visit([](unsigned long k, unsigned long) {
    if (k == 4) {
      throw std::runtime_error("stop");
    }
  }),
               std::runtime_error);
  for (std::uint64_t b = 0; b < map.bucket_count(); ++b) {
    EXPECT_EQ(stateOf(map, b) & kLock, 0u);
  }
  EXPECT_TRUE(map.insert(100, 100));  // no writer waits for a right that nobody gives back
  map.clear();
  EXPECT_EQ(map.size(), 0u);
}

// ---- thread tracking and the resize wait ----

TEST(MpmcHashMapTracking, AThreadRegistersOnItsFirstOperationOnAMapType) {
  struct tag {};
  using map_type = mpmc_hash_map<unsigned long, unsigned long, tag>;
  map_type map;
  std::thread([&map] {
    EXPECT_EQ(map_type::tracker_type::counter(), 0u);
    map.contains(1);
    EXPECT_EQ(map_type::tracker_type::counter(), 5u);
    unsigned long value = 0;
    map.find(1, value);
    EXPECT_EQ(map_type::tracker_type::counter(), 9u);
  }).join();
}

// Futex operations that count their calls and never sleep.
struct counting_futex {
  static inline int s_waits = 0;
  static inline int s_wakes = 0;
  static long wait(std::atomic<std::uint32_t>*, std::uint32_t, const timespec*) noexcept {
    ++s_waits;
    errno = ETIMEDOUT;
    return -1;
  }
  static long wake(std::atomic<std::uint32_t>*, int) noexcept {
    ++s_wakes;
    return 0;
  }
};

TEST(MpmcHashMapResizeWait, AFreeRightReturnsAtOnceAndAnUnwatchedEndMakesNoSystemCall) {
  sync::mpmc_event_waiter_t<1u, counting_futex> event;
  const std::atomic<std::uint64_t> resizing{0};
  waitForResizeToComplete(resizing, event);
  EXPECT_EQ(event.value(), 0u);
  event.notifyAll();
  EXPECT_EQ(event.value(), 2u);
  EXPECT_EQ(counting_futex::s_waits, 0);
  EXPECT_EQ(counting_futex::s_wakes, 0);
}

}  // namespace
}  // namespace bex::lockfree
