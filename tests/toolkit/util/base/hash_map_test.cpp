#include "toolkit/util/base/hash_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "tests/toolkit/util/base/container_test_types.h"
#include "toolkit/util/base/worklist.h"
#include "toolkit/util/zarn_string.h"

namespace {

using bex::base::hash_map;
using bex::base::hash_map_constants;
using bex::test::counted;
using bex::test::expectRefs;
using bex::test::inspected;
using bex::test::tracked;
using bex::test::tracked_pointer;
using bex::test::tracked_pool;

template <unsigned long Buckets, typename Key = unsigned long, typename Value = unsigned long>
using map_of = hash_map<Key, Value, hash_map_constants<Buckets>>;

constexpr unsigned long kPage = 4096;
unsigned long pages(unsigned long bytes) { return (bytes + kPage - 1) / kPage * kPage; }

template <typename Map>
std::vector<typename Map::key_type> keysInOrder(const Map& map) {
  std::vector<typename Map::key_type> keys;
  for (auto it = map.begin(); it != map.end(); ++it) {
    keys.push_back(it.key());
  }
  return keys;
}

TEST(HashMap, NewMapHasNoTable) {
  map_of<16> map;
  EXPECT_EQ(map.size(), 0u);
  EXPECT_EQ(map.bucket_count(), 0u);
  EXPECT_EQ(map.capacity(), 0u);
  EXPECT_EQ(map.memoryByteCount(), 0u);
  EXPECT_EQ(map.refs(), 0u);
  EXPECT_TRUE(map.begin() == map.end());
  EXPECT_TRUE(map.find(3) == map.end());
  unsigned long out = 99;
  EXPECT_FALSE(map.find(3, out));
  EXPECT_EQ(out, 99u);
  EXPECT_EQ(map.erase(3), 0u);
  map.clear();
  EXPECT_EQ(map.memoryByteCount(), 0u);
}

// Buckets, segments, capacity (3 per bucket + 10 per segment) and bytes (64 + buckets + one segment more
// than the pool, in whole pages) of the first table.
template <unsigned long Buckets, typename Key = unsigned long, typename Value = unsigned long>
void expectFirstTable(unsigned long capacity, unsigned long bytesBeforeRounding) {
  map_of<Buckets, Key, Value> map;
  map.insert(Key{1}, Value{});
  EXPECT_EQ(map.bucket_count(), Buckets);
  EXPECT_EQ(map.capacity(), capacity) << Buckets;
  EXPECT_EQ(map.memoryByteCount(), pages(bytesBeforeRounding)) << Buckets;
  EXPECT_EQ(map.byteCountFor(Buckets), pages(bytesBeforeRounding));
}

TEST(HashMap, TableGeometry) {
  expectFirstTable<8>(104, 2880);
  expectFirstTable<16>(128, 3392);
  expectFirstTable<64>(272, 6464);
  expectFirstTable<128>(464, 10560);
  expectFirstTable<1024>(3152, 67904);
  expectFirstTable<2048>(6304, 135488);
  expectFirstTable<4096>(12608, 270656);
  expectFirstTable<128, unsigned int, unsigned int>(464, 9840);
  expectFirstTable<64, unsigned long, bex::worklist<tracked_pointer>>(272, 12000);

  EXPECT_EQ(sizeof(map_of<16>::segment_type), 256u);
  EXPECT_EQ(sizeof(map_of<16, unsigned int, unsigned int>::segment_type), 176u);
  EXPECT_EQ(sizeof(map_of<16, unsigned long, bex::worklist<tracked_pointer>>::segment_type), 416u);
  EXPECT_EQ(sizeof(map_of<16, unsigned long, bex::worklist<tracked_pointer>>::bucket_type), 128u);
  EXPECT_EQ(sizeof(map_of<16>::bucket_type), 64u);
}

TEST(HashMap, CreateTableRaisesSmallRequestsToEightBuckets) {
  for (unsigned long request : {0UL, 5UL, 8UL}) {
    map_of<16> map;
    auto* table = map._createTable(request);
    EXPECT_EQ(table->_bucketCount, 8u);
    EXPECT_EQ(table->_bucketMask, 7u);
    EXPECT_EQ(table->_segmentCount, 8u);
    EXPECT_EQ(map.capacity(), 104u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(table) % 128, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(table->_pSegment) % sizeof(map_of<16>::segment_type), 0u);
    EXPECT_EQ(reinterpret_cast<char*>(table->_pBucket), reinterpret_cast<char*>(table) + 64);
    // The free list of a segment runs from its last node down to its first.
    auto& segment = table->_pSegment[0];
    EXPECT_EQ(segment._pHead, &segment._value[9]);
    EXPECT_EQ(segment._value[9]._pNext, &segment._value[8]);
    EXPECT_EQ(segment._value[0]._pNext, nullptr);
    bex::base::hash_map_allocator<>::deallocate(table, table->_memoryByteCount);
  }
  EXPECT_EQ(map_of<16>::_computeSegmentCount(1024), 8u);
  EXPECT_EQ(map_of<16>::_computeSegmentCount(2048), 16u);
  EXPECT_EQ(map_of<16>::_computeSegmentCount(4096), 32u);
  EXPECT_EQ(map_of<16>::_computeBucketCount(5), 8u);
  EXPECT_EQ(map_of<16>::_computeBucketCount(1000), 1024u);
  EXPECT_EQ(map_of<16>::constants_type::bucket_count, 16u);
  EXPECT_EQ(map_of<16>::constants_type::bucket_count_expand_factor, 2u);
  EXPECT_EQ(map_of<16>::constants_type::max_segment_count, 18446744073709551615UL) << "0 means no limit";
}

// Keys sharing a bucket: three inline, then the 80 nodes of the pool; the 84th needs a node and grows
// the table, again and again while the keys still share their bucket and no node is free.
TEST(HashMap, CollidingKeysGrowTheTableWhenThePoolRunsOut) {
  map_of<16> map;
  for (unsigned long i = 0; i < 83; ++i) {
    ASSERT_TRUE(map.insert(i << 20, i));
  }
  EXPECT_EQ(map.bucket_count(), 16u);
  EXPECT_EQ(map.size(), 83u);
  ASSERT_TRUE(map.insert(83UL << 20, 83));
  EXPECT_EQ(map.bucket_count(), 2048u) << "8 segments up to 1024 buckets, 16 at 2048";
  EXPECT_EQ(map.capacity(), 6304u);
  for (unsigned long i = 0; i < 84; ++i) {
    unsigned long value = 0;
    ASSERT_TRUE(map.find(i << 20, value));
    EXPECT_EQ(value, i);
  }

  map_of<16> splitting;
  for (unsigned long i = 0; i < 84; ++i) {
    ASSERT_TRUE(splitting.insert(i * 16, i));
  }
  EXPECT_EQ(splitting.bucket_count(), 32u) << "the next hash bit splits the keys between two buckets";
  EXPECT_EQ(splitting.size(), 84u);
}

TEST(HashMap, IterationIsInlineSlotsThenTheChainNewestFirst) {
  map_of<16> map;
  for (unsigned long key : {5UL, 0UL, 16UL, 32UL, 48UL, 64UL, 3UL}) {
    map.insert(key, key + 1);
  }
  EXPECT_EQ(keysInOrder(map), (std::vector<unsigned long>{0, 16, 32, 64, 48, 3, 5}));
  for (auto it = map.begin(); it != map.end(); ++it) {
    EXPECT_EQ(it.value(), it.key() + 1);
  }
}

TEST(HashMap, EraseKeepsInlineSlotsPacked) {
  map_of<16> map;
  for (unsigned long key : {0UL, 16UL, 32UL}) {
    map.insert(key, key);
  }
  EXPECT_EQ(map.erase(16), 1u);
  EXPECT_EQ(keysInOrder(map), (std::vector<unsigned long>{0, 32})) << "the third moves into the middle slot";
  EXPECT_EQ(map.erase(16), 0u);

  map_of<16> chained;
  for (unsigned long key : {0UL, 16UL, 32UL, 48UL, 64UL}) {
    chained.insert(key, key);
  }
  chained.erase(16);
  EXPECT_EQ(keysInOrder(chained), (std::vector<unsigned long>{0, 64, 32, 48})) << "the newest node moves inline";
  EXPECT_EQ(chained.size(), 4u);
  unsigned long value = 0;
  EXPECT_TRUE(chained.find(64, value));
  EXPECT_EQ(value, 64u);
}

TEST(HashMap, AnErasedNodeIsReusedFirstBySameSegmentInserts) {
  map_of<16> map;
  for (unsigned long key : {0UL, 16UL, 32UL, 48UL, 64UL}) {
    map.insert(key, key);
  }
  const unsigned long* const nodeOf48 = &map.find(48).value();
  EXPECT_EQ(map.erase(48), 1u);
  // 80 starts its pool search at the same segment (its low three bits equal 48's).
  auto it = map.std_insert(80, 80);
  ASSERT_FALSE(it == map.end());
  EXPECT_EQ(&it.value(), nodeOf48);
}

TEST(HashMap, InsertingAPresentKeyChangesNothing) {
  map_of<16> map;
  EXPECT_TRUE(map.insert(7, 70));
  EXPECT_FALSE(map.insert(7, 71));
  EXPECT_TRUE(map.std_insert(7, 72) == map.end());
  EXPECT_EQ(map.size(), 1u);
  unsigned long value = 0;
  EXPECT_TRUE(map.find(7, value));
  EXPECT_EQ(value, 70u);
  auto it = map.std_insert(8, 80);
  ASSERT_FALSE(it == map.end());
  EXPECT_EQ(it.key(), 8u);
  EXPECT_EQ(it.value(), 80u);
}

TEST(HashMap, ClearKeepsOnlyAFirstSizeTable) {
  map_of<16> map;
  map.insert(1, 1);
  const unsigned long* const slot = &map.find(1).value();
  map.clear();
  EXPECT_EQ(map.size(), 0u);
  EXPECT_EQ(map.bucket_count(), 16u);
  EXPECT_EQ(map.capacity(), 128u);
  EXPECT_EQ(map.memoryByteCount(), pages(3392));
  EXPECT_TRUE(map.begin() == map.end());
  map.insert(1, 2);
  EXPECT_EQ(&map.find(1).value(), slot) << "the same table, no new allocation";

  for (unsigned long i = 0; i < 200; ++i) {
    map.insert(i, i);
  }
  EXPECT_GT(map.bucket_count(), 16u);
  map.clear();
  EXPECT_EQ(map.bucket_count(), 0u);
  EXPECT_EQ(map.size(), 0u);
  EXPECT_EQ(map.capacity(), 0u) << "no table: the figures of a new map";
  EXPECT_EQ(map.memoryByteCount(), 0u);
  map.insert(3, 3);
  EXPECT_EQ(map.bucket_count(), 16u);
  EXPECT_EQ(map.capacity(), 128u);
}

TEST(HashMap, ErasingTheOnlyEntryOfABucketLeavesItUnused) {
  map_of<16> map;
  map.insert(4, 1);
  const unsigned long* const slot = &map.find(4).value();
  map.erase(4);
  EXPECT_TRUE(map.begin() == map.end());
  map.insert(20, 2);
  EXPECT_EQ(&map.find(20).value(), slot) << "the bucket starts again at inline slot 0";
}

TEST(HashMap, ReferenceCountsOfIntrusiveValues) {
  tracked_pool pool;
  const std::vector<tracked*> objects = pool.makeMany(200);
  {
    map_of<16, unsigned long, tracked_pointer> map;
    for (int i = 0; i < 200; ++i) {
      // Colliding keys force several growths.
      map.insert(static_cast<unsigned long>(i) << 20, tracked_pointer(objects[static_cast<std::size_t>(i)]));
    }
    EXPECT_GT(map.bucket_count(), 16u);
    expectRefs(objects, 1, "after growth");
    {
      map_of<16, unsigned long, tracked_pointer> copy(map);
      expectRefs(objects, 2, "with a copy");
      map_of<16, unsigned long, tracked_pointer> assigned;
      assigned = copy;
      expectRefs(objects, 3, "with an assigned copy");
      map_of<16, unsigned long, tracked_pointer> moved(std::move(assigned));
      expectRefs(objects, 3, "after a move");
    }
    expectRefs(objects, 1, "copies destroyed");
    tracked_pointer out(objects[0]);
    EXPECT_TRUE(map.find(1UL << 20, out));
    EXPECT_EQ(out.get(), objects[1]);
    EXPECT_EQ(objects[0]->refs(), 1u);
    EXPECT_EQ(objects[1]->refs(), 2u);
    out.reset();
    EXPECT_EQ(map.erase(5UL << 20), 1u);
    EXPECT_EQ(objects[5]->refs(), 0u);
    EXPECT_EQ(objects[5]->releases.load(), 1u);
    EXPECT_EQ(map.erase(0), 1u);  // an inline entry whose bucket has a chain
    EXPECT_EQ(objects[0]->refs(), 0u);
    EXPECT_EQ(objects[199]->refs(), 1u);
  }
  for (tracked* object : objects) {
    EXPECT_EQ(object->refs(), 0u);
    EXPECT_EQ(object->releases.load(), 1u);
  }

  map_of<16, unsigned long, tracked_pointer> cleared;
  tracked* one = pool.make(999);
  cleared.insert(1, tracked_pointer(one));
  cleared.clear();
  EXPECT_EQ(one->refs(), 0u);
  EXPECT_EQ(one->releases.load(), 1u);
}

TEST(HashMap, WorklistValuesAreStolenWhenTheTableGrows) {
  tracked_pool pool;
  tracked* object = pool.make(1);
  {
    map_of<64, unsigned long, bex::worklist<tracked_pointer>> map;
    bex::worklist<tracked_pointer> list;
    list.push_back(tracked_pointer(object));
    for (unsigned long i = 0; i < 100; ++i) {
      map.insert(i << 20, list);
    }
    EXPECT_GT(map.bucket_count(), 64u);
    EXPECT_EQ(object->refs(), 101u);
    map.erase(7UL << 20);
    EXPECT_EQ(object->refs(), 100u);
    bex::worklist<tracked_pointer> out;
    EXPECT_TRUE(map.find(99UL << 20, out));
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(object->refs(), 101u);
  }
  EXPECT_EQ(object->refs(), 0u);
}

TEST(HashMap, TextKeysUseTheRuntimeStringHash) {
  using traits = bex::base::hash_map_key_traits<zarn::zarn_string>;
  for (const char* text : {"", "a", "orders/fills", "a much longer topic name with spaces in it"}) {
    EXPECT_EQ(traits::hash(zarn::zarn_string(text)), std::hash<std::string>{}(std::string(text)));
  }
  EXPECT_TRUE(traits::equal(zarn::zarn_string("ab"), zarn::zarn_string("ab")));
  EXPECT_FALSE(traits::equal(zarn::zarn_string("ab"), zarn::zarn_string("abc")));

  map_of<1024, zarn::zarn_string, int> map;
  EXPECT_TRUE(map.insert(zarn::zarn_string("x"), 1));
  EXPECT_FALSE(map.insert(zarn::zarn_string("x"), 2));
  int value = 0;
  EXPECT_TRUE(map.find(zarn::zarn_string("x"), value));
  EXPECT_EQ(value, 1);
  EXPECT_EQ(map.erase(zarn::zarn_string("x")), 1u);
  EXPECT_FALSE(map.find(zarn::zarn_string("x"), value));
}

// The state word of one bucket through every kind of insertion and erasure: a slot's active bit and the
// embedded count on an embedded insertion, the chain bit on a chained one, and the change counter (from
// bit 8 of a map's word, bit 13 of a set's) on every change.
TEST(HashMap, StateWordOfABucket) {
  using state = map_of<16>::state_constants;
  EXPECT_EQ(state::bs_state_embed_count_mask, 7u);
  EXPECT_EQ(state::bs_state_embed_active_bit, 8u);
  EXPECT_EQ(state::bs_state_list_active_bit, 128u);
  EXPECT_EQ(state::bs_state_counter, 256u);

  inspected<map_of<16>> map;
  struct step {
    bool insert;
    unsigned long key;
    std::uint32_t state;
  };
  const step steps[] = {
      {true, 0, 8 + 1 + 256},                 // slot 0
      {true, 16, 8 + 16 + 2 + 2 * 256},       // slot 1
      {true, 32, 8 + 16 + 32 + 3 + 3 * 256},  // slot 2
      {true, 48, 56 + 128 + 3 + 4 * 256},     // the fourth key goes to a chain node
      {true, 64, 56 + 128 + 3 + 5 * 256},
      {false, 64, 56 + 128 + 3 + 6 * 256},  // a chain node leaves, the chain goes on
      {false, 0, 56 + 3 + 9 * 256},         // the chain's node fills slot 0; the chain is empty
      {false, 16, 56 + 2 + 10 * 256},       // slot 2 moves into slot 1; its active bit stays
      {false, 32, 56 + 1 + 11 * 256},       // the last embedded slot goes
      {true, 80, 56 + 2 + 12 * 256},        // slot 1 again
      {false, 48, 56 + 1 + 13 * 256},       // slot 1 moves into slot 0
      {false, 80, 0},                       // the only entry: the whole word resets
  };
  for (const step& s : steps) {
    EXPECT_EQ(s.insert ? std::uint64_t{map.insert(s.key, s.key)} : map.erase(s.key), 1u) << s.key;
    EXPECT_EQ(map.state(0), s.state) << (s.insert ? "insert " : "erase ") << s.key;
  }
  EXPECT_EQ(map.erase(80), 0u);
  EXPECT_EQ(map.state(0), 0u) << "an absent key changes nothing";
  EXPECT_TRUE(map.begin() == map.end());

  inspected<map_of<16>> sample;
  for (unsigned long key : {0UL, 16UL, 32UL}) {
    sample.insert(key, key);
  }
  EXPECT_EQ(sample.erase(0), 1u);
  EXPECT_EQ(keysInOrder(sample), (std::vector<unsigned long>{32, 16})) << "the third moves into slot 0";
  EXPECT_EQ(sample.state(0) & 7, 2u);
  EXPECT_NE(sample.state(0) & (8 << 2), 0u) << "the active bit of slot 2 stays set";
}

TEST(HashMap, LookupInABucketWithoutEntriesReadsNoChain) {
  inspected<map_of<16>> map;
  map.insert(1, 1);
  auto* const poison = reinterpret_cast<map_of<16>::segment_value_type*>(0x10);
  map.bucket(2)._pHead = poison;
  EXPECT_TRUE(map.find(2) == map.end());
  EXPECT_FALSE(map.contains(18));
  EXPECT_EQ(map.count(2), 0u);
  EXPECT_EQ(map.erase(2), 0u);
  map.bucket(2)._pHead = nullptr;
  EXPECT_EQ(map.count(1), 1u);
}

TEST(HashMap, ClearRebuildsEverySegmentsFreeList) {
  inspected<map_of<16>> map;
  for (unsigned long i = 0; i < 60; ++i) {
    map.insert(i << 4, i);  // one bucket: three embedded, 57 nodes
  }
  map.clear();
  ASSERT_EQ(map.bucket_count(), 16u);
  for (std::uint64_t s = 0; s < map.segments(); ++s) {
    auto& segment = map.segment(s);
    EXPECT_EQ(segment._pHead, &segment._value[9]) << s;
    EXPECT_EQ(segment._value[5]._pNext, &segment._value[4]) << s;
    EXPECT_EQ(segment._value[0]._pNext, nullptr) << s;
  }
  for (unsigned long i = 0; i < 83; ++i) {
    ASSERT_TRUE(map.insert(i << 4, i));
  }
  EXPECT_EQ(map.bucket_count(), 16u) << "the whole pool is available again";
}

TEST(HashMap, CopiesKeepBucketsAndSlotsAndReverseChains) {
  inspected<map_of<16>> map;
  for (unsigned long key : {0UL, 16UL, 32UL, 48UL, 64UL, 80UL, 5UL}) {
    map.insert(key, key + 1);
  }
  map.ref();
  EXPECT_EQ(keysInOrder(map), (std::vector<unsigned long>{0, 16, 32, 80, 64, 48, 5}));
  inspected<map_of<16>> copy;
  static_cast<map_of<16>&>(copy) = map;
  EXPECT_EQ(copy.refs(), 0u);
  EXPECT_EQ(copy.bucket_count(), 16u);
  EXPECT_EQ(copy.size(), 7u);
  EXPECT_EQ(keysInOrder(copy), (std::vector<unsigned long>{0, 16, 32, 48, 64, 80, 5}));
  EXPECT_EQ(copy.state(0), 56u + 128 + 3) << "a copy counts no changes";
  EXPECT_EQ(copy.state(5), 8u + 1);
  map.ref();
  EXPECT_FALSE(map.unref());
  EXPECT_TRUE(map.unref()) << "the last reference";

  map_of<16> emptied;
  emptied.insert(1, 1);
  emptied.erase(1);
  const map_of<16> emptyCopy(emptied);
  EXPECT_EQ(emptyCopy.bucket_count(), 16u) << "an empty table is copied too";
  EXPECT_EQ(emptyCopy.size(), 0u);
  const map_of<16> none;
  const map_of<16> noneCopy(none);
  EXPECT_EQ(noneCopy.bucket_count(), 0u);

  map_of<16> target;
  target.insert(7, 7);
  target = none;
  EXPECT_EQ(target.size(), 0u) << "assigning a map without a table empties the target";
  EXPECT_TRUE(target.find(7) == target.end());
}

TEST(HashMap, EraseIntoAnOutArgumentAndUpdate) {
  tracked_pool pool;
  tracked* a = pool.make(1);
  tracked* b = pool.make(2);
  tracked* c = pool.make(3);
  map_of<16, unsigned long, tracked_pointer> map;
  EXPECT_TRUE(map.insert(1, tracked_pointer(a)));
  EXPECT_FALSE(map.insert(1, tracked_pointer(b)));
  EXPECT_EQ(a->refs(), 1u);
  EXPECT_EQ(b->refs(), 0u);

  EXPECT_FALSE(map.update(1, tracked_pointer(b))) << "a present key's value is replaced";
  EXPECT_EQ(a->releases.load(), 1u);
  EXPECT_EQ(b->refs(), 1u);
  EXPECT_TRUE(map.update(2, tracked_pointer(c)));
  EXPECT_EQ(map.size(), 2u);

  tracked_pointer out(a);
  EXPECT_EQ(map.erase(9, out), 0u);
  EXPECT_EQ(out.get(), a) << "untouched when the key is absent";
  EXPECT_EQ(map.erase(1, out), 1u);
  EXPECT_EQ(out.get(), b);
  EXPECT_EQ(b->refs(), 1u) << "moved out, not copied";
  EXPECT_EQ(a->releases.load(), 2u) << "the out-argument's previous value is released";
  EXPECT_EQ(map.size(), 1u);

  map_of<16, unsigned long, tracked_pointer> chained;
  for (unsigned long key : {0UL, 16UL, 32UL, 48UL}) {
    chained.insert(key, tracked_pointer(c));
  }
  EXPECT_EQ(c->refs(), 5u);
  tracked_pointer taken;
  EXPECT_EQ(chained.erase(48, taken), 1u);
  EXPECT_EQ(chained.erase(0, taken), 1u);
  EXPECT_EQ(c->refs(), 4u);
  EXPECT_EQ(keysInOrder(chained), (std::vector<unsigned long>{32, 16})) << "no chain left, slot 2 moved";
}

TEST(HashMap, IteratorAccessAndReset) {
  map_of<16, unsigned long, bex::worklist<unsigned long>> map;
  bex::worklist<unsigned long> list;
  list.push_back(4);
  map.insert(3, list);
  auto it = map.begin();
  EXPECT_EQ(it.key(), 3u);
  EXPECT_EQ((*it).size(), 1u);
  EXPECT_EQ(it->front(), 4u);
  it.reset();
  EXPECT_TRUE(it == map.end());
}

TEST(HashMap, ResizeGrowsAndNeverShrinks) {
  map_of<16> map;
  map.resize(100);
  EXPECT_EQ(map.bucket_count(), 128u);
  for (unsigned long i = 0; i < 50; ++i) {
    map.insert(i, i);
  }
  map.resize(1000);
  EXPECT_EQ(map.bucket_count(), 1024u);
  map.resize(8);
  EXPECT_EQ(map.bucket_count(), 1024u);
  for (unsigned long i = 0; i < 50; ++i) {
    unsigned long value = 0;
    ASSERT_TRUE(map.find(i, value));
    EXPECT_EQ(value, i);
  }
}

TEST(HashMap, TextKeysAreSharedWhileStored) {
  const zarn::zarn_string name("orders/fills/region-7");
  {
    map_of<16, zarn::zarn_string, int> map;
    map.insert(name, 1);
    EXPECT_EQ(name.pImpl()->refs(), 2u);
    EXPECT_FALSE(map.insert(zarn::zarn_string("orders/fills/region-7"), 2));
    EXPECT_EQ(map.erase(name), 1u);
    EXPECT_EQ(name.pImpl()->refs(), 1u);
    map.insert(name, 3);
    map.clear();
    EXPECT_EQ(name.pImpl()->refs(), 1u);
    map.insert(name, 4);
    EXPECT_TRUE(map.find(zarn::zarn_string("orders/fills/region-8")) == map.end()) << "same length, other bytes";
  }
  EXPECT_EQ(name.pImpl()->refs(), 1u);
}

// Random operations against std::unordered_map. After every step the sizes agree; now and then every
// model entry is found with its value, iteration yields exactly the model's entries, and absent keys are
// not found.
template <typename Map, typename Key, typename Value, typename MakeKey, typename MakeValue>
void runDifferential(std::uint64_t seed, int steps, MakeKey makeKey, MakeValue makeValue) {
  std::mt19937_64 rng(seed);
  Map map;
  std::unordered_map<Key, Value> model;
  for (int step = 0; step < steps; ++step) {
    const unsigned op = static_cast<unsigned>(rng() % 1000);
    const Key key = makeKey(rng);
    if (op < 450) {
      const Value value = makeValue(rng);
      const bool inserted = model.emplace(key, value).second;
      ASSERT_EQ(map.insert(key, value), inserted) << "step " << step;
    } else if (op < 550) {
      const Value value = makeValue(rng);
      const bool inserted = model.emplace(key, value).second;
      auto it = map.std_insert(key, value);
      ASSERT_EQ(!(it == map.end()), inserted) << "step " << step;
      if (inserted) {
        ASSERT_TRUE(it.key() == key);
        ASSERT_TRUE(it.value() == value);
      }
    } else if (op < 900) {
      ASSERT_EQ(map.erase(key), model.erase(key)) << "step " << step;
    } else if (op < 990) {
      Value out{};
      const auto found = model.find(key);
      ASSERT_EQ(map.find(key, out), found != model.end()) << "step " << step;
      if (found != model.end()) {
        ASSERT_TRUE(out == found->second);
        ASSERT_TRUE(map.find(key).value() == found->second);
      }
    } else if (op < 993) {
      Map copy(map);
      map = std::move(copy);
    } else if (op < 996) {
      Map copy;
      copy = map;
      map.clear();
      map = copy;
    } else if (op < 997) {
      map.clear();
      model.clear();
    }
    ASSERT_EQ(map.size(), model.size()) << "step " << step;
    if (step % 500 == 0 || step == steps - 1) {
      std::unordered_map<Key, Value> seen;
      for (auto it = map.begin(); it != map.end(); ++it) {
        ASSERT_TRUE(seen.emplace(it.key(), it.value()).second) << "a key visited twice";
      }
      ASSERT_TRUE(seen == model) << "step " << step;
      for (const auto& [k, v] : model) {
        Value out{};
        ASSERT_TRUE(map.find(k, out));
        ASSERT_TRUE(out == v);
      }
      if (map.bucket_count() != 0) {
        const unsigned long n = map.bucket_count();
        ASSERT_EQ(map.capacity(), 3 * n + 10 * Map::_computeSegmentCount(n));
      }
    }
  }
}

std::uint64_t anyKey(std::mt19937_64& rng) { return rng(); }
std::uint64_t fewKeys(std::mt19937_64& rng) { return rng() % 600; }
std::uint64_t collidingKeys(std::mt19937_64& rng) { return (rng() % 300) << 20; }

TEST(HashMapDifferential, IntegerKeys) {
  runDifferential<map_of<16>, unsigned long, unsigned long>(21, 40000, fewKeys, anyKey);
  runDifferential<map_of<8>, unsigned long, unsigned long>(22, 40000, collidingKeys, anyKey);
  runDifferential<map_of<1024>, unsigned long, unsigned long>(23, 20000, anyKey, anyKey);
  runDifferential<map_of<128, unsigned int, unsigned int>, unsigned int, unsigned int>(
      24, 30000, [](std::mt19937_64& rng) { return static_cast<unsigned int>(rng() % 2000); },
      [](std::mt19937_64& rng) { return static_cast<unsigned int>(rng()); });
}

TEST(HashMapDifferential, CountedValues) {
  counted::reset();
  runDifferential<map_of<16, unsigned long, counted>, unsigned long, counted>(
      25, 30000, fewKeys, [](std::mt19937_64& rng) { return counted(static_cast<long>(rng() % 1000)); });
  runDifferential<map_of<8, unsigned long, counted>, unsigned long, counted>(
      26, 20000, collidingKeys, [](std::mt19937_64& rng) { return counted(static_cast<long>(rng() % 1000)); });
  EXPECT_EQ(counted::live, 0);
  EXPECT_EQ(counted::faults, 0);
}

struct text_hash {
  std::size_t operator()(const zarn::zarn_string& text) const {
    return bex::base::hash_map_key_traits<zarn::zarn_string>::hash(text);
  }
};

TEST(HashMapDifferential, TextKeys) {
  std::vector<zarn::zarn_string> names;
  for (int i = 0; i < 700; ++i) {
    names.emplace_back(
        ("topic/" + std::to_string(i * 7919 % 1000) + std::string(static_cast<std::size_t>(i % 13), 'z')).c_str());
  }
  auto pickName = [&names](std::mt19937_64& rng) { return names[rng() % names.size()]; };
  std::mt19937_64 rng(27);
  map_of<16, zarn::zarn_string, zarn::zarn_string> map;
  std::unordered_map<zarn::zarn_string, zarn::zarn_string, text_hash> model;
  for (int step = 0; step < 30000; ++step) {
    const zarn::zarn_string key = pickName(rng);
    const unsigned op = static_cast<unsigned>(rng() % 10);
    if (op < 5) {
      const zarn::zarn_string value = pickName(rng);
      ASSERT_EQ(map.insert(key, value), model.emplace(key, value).second);
    } else if (op < 9) {
      ASSERT_EQ(map.erase(key), model.erase(key));
    } else {
      zarn::zarn_string out;
      const auto found = model.find(key);
      ASSERT_EQ(map.find(key, out), found != model.end());
      if (found != model.end()) {
        ASSERT_TRUE(out == found->second);
      }
    }
    ASSERT_EQ(map.size(), model.size());
  }
  std::size_t visited = 0;
  for (auto it = map.begin(); it != map.end(); ++it, ++visited) {
    ASSERT_TRUE(model.at(it.key()) == it.value());
  }
  EXPECT_EQ(visited, model.size());
  map.clear();
  model.clear();
  // Every text is held by `names` alone again: nothing leaked a reference.
  for (const zarn::zarn_string& name : names) {
    EXPECT_EQ(name.pImpl()->refs(), 1u) << name.c_str();
  }
}

TEST(HashMapDifferential, IntrusiveValuesBalanceTheirCounts) {
  tracked_pool pool;
  const std::vector<tracked*> objects = pool.makeMany(64);
  runDifferential<map_of<16, unsigned long, tracked_pointer>, unsigned long, tracked_pointer>(
      28, 30000, collidingKeys, [&objects](std::mt19937_64& rng) { return tracked_pointer(objects[rng() % 64]); });
  expectRefs(objects, 0);
}

}  // namespace
