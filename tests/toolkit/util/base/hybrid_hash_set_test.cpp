#include "toolkit/util/base/hybrid_hash_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <unordered_set>
#include <vector>

namespace {

using bex::base::hybrid_hash_set;
using bex::base::hybrid_hash_set_constants;

template <unsigned long A>
using set_of = hybrid_hash_set<unsigned long, hybrid_hash_set_constants<A>>;

template <typename Set>
std::vector<unsigned long> keysInOrder(const Set& set) {
  std::vector<unsigned long> keys;
  set.forEach([&keys](unsigned long key) { keys.push_back(key); });
  return keys;
}

// The header of a small table, read through the word.
template <typename W, typename Set>
const typename Set::template small_table_t<W>& header(const Set& set) {
  return *reinterpret_cast<const typename Set::template small_table_t<W>*>(set.handle() & ~std::uint64_t{3});
}

TEST(HybridHashSet, IsOneWordAndOwnsNothingWhileEmpty) {
  set_of<4> set;
  EXPECT_EQ(sizeof(set), 8u);
  EXPECT_EQ(set.handle(), 1u);
  EXPECT_EQ(set.size(), 0u);
  EXPECT_FALSE(set.contains(0));
  EXPECT_FALSE(set.erase(0));
  EXPECT_TRUE(set.find(0) == set.end());
  set.clear();
  EXPECT_EQ(set.handle(), 1u);
}

TEST(HybridHashSet, GrowsThroughTheSmallFormsIntoALargeTable) {
  set_of<4> set;
  std::vector<std::uint64_t> capacities;
  for (unsigned long key = 0; key < 64; ++key) {
    ASSERT_TRUE(set.insert(key));
    if (capacities.empty() || capacities.back() != set.tableCapacity()) {
      capacities.push_back(set.tableCapacity());
    }
  }
  EXPECT_EQ(capacities, (std::vector<std::uint64_t>{4, 8, 16, 32, 64}));
  EXPECT_EQ(set.handle() & 3, 3u) << "64 slots have the 64-bit header";
  EXPECT_EQ(header<std::uint64_t>(set)._count, 64u);
  EXPECT_EQ(header<std::uint64_t>(set)._occupied, ~std::uint64_t{0});
  EXPECT_EQ(set.memoryByteCount(), 32u + 64 * 8);

  ASSERT_TRUE(set.insert(64));
  EXPECT_TRUE(set.isLarge());
  EXPECT_EQ(set.handle() & 127, 0u);
  EXPECT_EQ(set.tableCapacity(), 8u);
  EXPECT_EQ(set.segmentCount(), 8u);
  EXPECT_EQ(set.memoryByteCount(), 4096u) << "64 + 8 buckets of 64 + 9 blocks of 128, in whole pages";
  EXPECT_EQ(set.size(), 65u);
  // Bucket 0: six keys inline, then the chain from its head (the newest first).
  const std::vector<unsigned long> keys = keysInOrder(set);
  EXPECT_EQ(std::vector<unsigned long>(keys.begin(), keys.begin() + 9),
            (std::vector<unsigned long>{0, 8, 16, 24, 32, 40, 64, 56, 48}));
  for (unsigned long key = 0; key <= 64; ++key) {
    EXPECT_TRUE(set.contains(key));
  }
}

TEST(HybridHashSet, HeaderWidthFollowsTheCapacity) {
  set_of<16> sixteen;
  sixteen.insert(1);
  EXPECT_EQ(sixteen.handle() & 3, 1u);
  EXPECT_EQ(header<std::uint16_t>(sixteen)._capacity, 16u);
  EXPECT_EQ(sixteen.memoryByteCount(), 8u + 16 * 8);
  for (unsigned long key = 2; key <= 17; ++key) {
    sixteen.insert(key);
  }
  EXPECT_EQ(sixteen.handle() & 3, 2u);
  EXPECT_EQ(header<std::uint32_t>(sixteen)._capacity, 32u);
  EXPECT_EQ(sixteen.memoryByteCount(), 16u + 32 * 8);
}

TEST(HybridHashSet, AFullTableGrowsEvenForAPresentKey) {
  set_of<16> set;
  for (unsigned long key = 0; key < 16; ++key) {
    set.insert(key);
  }
  EXPECT_EQ(set.tableCapacity(), 16u);
  EXPECT_FALSE(set.insert(5));
  EXPECT_EQ(set.tableCapacity(), 32u);
  EXPECT_EQ(set.size(), 16u);
}

TEST(HybridHashSet, ErasingTheOnlyEntryForgetsTheTombstones) {
  set_of<8> set;
  set.insert(3);
  const std::uint64_t word = set.handle();
  EXPECT_TRUE(set.erase(3));
  EXPECT_EQ(set.handle(), word) << "the table stays";
  EXPECT_EQ(header<std::uint16_t>(set)._count, 0u);
  EXPECT_EQ(header<std::uint16_t>(set)._occupied, 0u);
  EXPECT_EQ(header<std::uint16_t>(set)._deleted, 0u);
  set.insert(13);
  EXPECT_EQ(header<std::uint16_t>(set)._occupied, 1u << 5) << "13 lands on its home slot";
}

TEST(HybridHashSet, TombstonesKeepProbePathsIntact) {
  set_of<8> set;
  set.insert(1);
  set.insert(9);  // home 1 is taken: slot 2
  set.insert(2);  // home 2 is taken: slot 3
  EXPECT_TRUE(set.erase(1));
  EXPECT_EQ(header<std::uint16_t>(set)._deleted, 1u << 1);
  EXPECT_TRUE(set.contains(9));
  EXPECT_FALSE(set.insert(9)) << "the probe passes the tombstone";
  EXPECT_TRUE(set.insert(17));
  EXPECT_EQ(header<std::uint16_t>(set)._occupied & (1u << 1), 1u << 1) << "the first tombstone is reused";
  EXPECT_EQ(set.tableCapacity(), 8u) << "a table that is not full does not grow";
  EXPECT_EQ(header<std::uint16_t>(set)._deleted, 0u);
  EXPECT_FALSE(set.erase(1));
}

TEST(HybridHashSet, KeysSharingElevenLowBitsNeedTwoThousandBuckets) {
  set_of<64> set;
  for (unsigned long i = 0; i < 64; ++i) {
    set.insert(i << 11);
  }
  EXPECT_FALSE(set.isLarge());
  ASSERT_TRUE(set.insert(64UL << 11));
  EXPECT_TRUE(set.isLarge());
  EXPECT_EQ(set.tableCapacity(), 2048u);
  EXPECT_EQ(set.segmentCount(), 16u);
  for (unsigned long i = 0; i <= 64; ++i) {
    EXPECT_TRUE(set.contains(i << 11));
  }
  EXPECT_TRUE(set.erase(3UL << 11));
  EXPECT_TRUE(set.erase(64UL << 11));
  EXPECT_FALSE(set.contains(3UL << 11));
  EXPECT_EQ(set.size(), 63u);
}

TEST(HybridHashSet, LargeFromTheFirstKeyWhenTheInitialCapacityExceedsSixtyFour) {
  set_of<128> set;
  set.insert(1);
  EXPECT_TRUE(set.isLarge());
  EXPECT_EQ(set.tableCapacity(), 128u);
}

TEST(HybridHashSet, CopyingAndClearing) {
  set_of<4> source;
  for (unsigned long key = 0; key < 10; ++key) {
    source.insert(key * 3);
  }
  source.erase(6);
  set_of<4> copy(source);
  EXPECT_EQ(copy.size(), 9u);
  EXPECT_EQ(copy.tableCapacity(), source.tableCapacity());
  EXPECT_NE(copy.handle(), source.handle());
  EXPECT_FALSE(copy.contains(6));
  EXPECT_TRUE(copy.contains(27));

  set_of<4> empty;
  copy = empty;
  EXPECT_EQ(copy.handle(), 3u) << "copying an empty set frees the table and leaves 3";
  set_of<4> again;
  again.insert(1);
  again = copy;
  EXPECT_EQ(again.handle(), 3u);
  set_of<4> untouched;
  untouched = copy;
  EXPECT_EQ(untouched.handle(), 1u) << "an empty target stays as it is";
  copy.clear();
  EXPECT_EQ(copy.handle(), 3u) << "clear leaves an empty set unchanged";
  copy = copy;
  source.clear();
  EXPECT_EQ(source.handle(), 1u);
  EXPECT_TRUE(source.insert(1));
  EXPECT_EQ(source.tableCapacity(), 4u) << "a cleared set starts again at the initial capacity";
}

TEST(HybridHashSet, PointerKeyTraitsDropTheAlignmentBits) {
  using traits = bex::base::hybrid_hash_set_key_pointer_traits<unsigned long, 3>;
  EXPECT_EQ(traits::hash(0x1000), 0x200u);
  hybrid_hash_set<unsigned long, hybrid_hash_set_constants<1>, bex::base::hybrid_hash_set_traits<unsigned long, traits>>
      set;
  for (unsigned long i = 0; i < 100; ++i) {
    set.insert(0x10000 + 8 * i);
  }
  EXPECT_EQ(set.size(), 100u);
  EXPECT_TRUE(set.contains(0x10000 + 8 * 99));
}

TEST(HybridHashSet, FirstTableAndTheInsertionsThatGrowIt) {
  set_of<4> set;
  ASSERT_TRUE(set.insert(100));
  EXPECT_EQ(set.handle() & 3, 1u);
  EXPECT_EQ(set.memoryByteCount(), 40u) << "an 8-byte header and four slots";
  std::vector<unsigned long> growingInsertions;
  std::uint64_t capacity = set.tableCapacity();
  for (unsigned long n = 2; n <= 65; ++n) {
    set.insert(100 + n);
    if (set.tableCapacity() != capacity || set.isLarge() != (capacity > 64)) {
      growingInsertions.push_back(n);
      capacity = set.isLarge() ? 65 : set.tableCapacity();
    }
  }
  EXPECT_EQ(growingInsertions, (std::vector<unsigned long>{5, 9, 17, 33, 65}));
  EXPECT_TRUE(set.isLarge());
}

// Opens the conversion to the large form for the tests.
template <typename Set>
struct open_set : Set {
  using Set::_expandToLarge;
};

// 64 keys that are multiples of 64 all fall into bucket 0 of 8 to 64 buckets: six in place and 58 that
// need nodes, of which a pool of 8 segments has 56. At 128 buckets they split between buckets 0 and 64.
TEST(HybridHashSet, ConversionFailsWhileTheKeysShareABucket) {
  open_set<set_of<64>> set;
  for (unsigned long i = 0; i < 64; ++i) {
    set.insert(i * 64);
  }
  const std::uint64_t word = set.handle();
  for (unsigned long buckets : {8UL, 16UL, 32UL, 64UL}) {
    EXPECT_FALSE(set._expandToLarge(buckets)) << buckets;
    EXPECT_EQ(set.handle(), word) << "the set stays as it was";
    EXPECT_EQ(set.size(), 64u);
  }
  EXPECT_TRUE(set._expandToLarge(128));
  EXPECT_EQ(set.tableCapacity(), 128u);
  EXPECT_EQ(set.size(), 64u);

  set_of<64> growing;
  for (unsigned long i = 0; i <= 64; ++i) {
    growing.insert(i * 64);
  }
  EXPECT_TRUE(growing.isLarge());
  EXPECT_EQ(growing.tableCapacity(), 128u);
  for (unsigned long i = 0; i <= 64; ++i) {
    EXPECT_TRUE(growing.contains(i * 64));
  }
}

// The seven words of a position, in order: container, first small slot, chain node, slot or bucket
// index, one past the highest live small slot, the occupied mask, the embedded slot.
template <typename Iterator>
std::vector<std::uint64_t> words(const Iterator& it) {
  static_assert(sizeof(Iterator) == 7 * sizeof(std::uint64_t));
  std::vector<std::uint64_t> out(7);
  std::memcpy(out.data(), &it, sizeof it);
  return out;
}

TEST(HybridHashSet, PositionsOfFind) {
  set_of<8> set;
  set.insert(1);
  set.insert(9);  // slot 2
  set.insert(2);  // slot 3
  const auto slots = reinterpret_cast<std::uint64_t>(&header<std::uint16_t>(set)) + 8;
  const auto self = reinterpret_cast<std::uint64_t>(&set);
  EXPECT_EQ(words(set.find(9)), (std::vector<std::uint64_t>{self, slots, 0, 2, 4, 0b1110, 0}));
  EXPECT_EQ(set.find(9).key(), 9u);
  EXPECT_EQ(words(set.find(3)), std::vector<std::uint64_t>(7, 0)) << "the end position";

  set_of<128> large;
  for (unsigned long key : {5UL, 133UL, 261UL, 389UL, 517UL, 645UL, 773UL}) {
    large.insert(key);  // bucket 5: six in place, the seventh in a node
  }
  const auto embedded = words(large.find(261));
  EXPECT_EQ(embedded, (std::vector<std::uint64_t>{reinterpret_cast<std::uint64_t>(&large), 0, 0, 5, 0, 0, 2}));
  const auto chained = words(large.find(773));
  EXPECT_NE(chained[2], 0u);
  EXPECT_EQ(chained[3], 5u);
  EXPECT_EQ(chained[6], 0u);
  EXPECT_EQ(large.find(773).key(), 773u);
}

TEST(HybridHashSet, ReserveTakesThePowerOfTwoAtOrAboveTheRequest) {
  set_of<4> set;
  set.reserve(1);
  EXPECT_EQ(set.handle(), 1u) << "room for one entry needs no table";
  set.reserve(5);
  EXPECT_FALSE(set.isLarge());
  EXPECT_EQ(set.tableCapacity(), 8u);
  set.insert(7);
  set.reserve(3);
  EXPECT_EQ(set.tableCapacity(), 8u) << "never shrinks";
  set.reserve(40);
  EXPECT_EQ(set.tableCapacity(), 64u);
  EXPECT_EQ(set.handle() & 3, 3u);
  set.reserve(100);
  EXPECT_TRUE(set.isLarge());
  EXPECT_EQ(set.tableCapacity(), 128u);
  EXPECT_TRUE(set.contains(7));
  set.reserve(1000);
  EXPECT_EQ(set.tableCapacity(), 1024u);
  EXPECT_TRUE(set.contains(7));

  set_of<4> fresh;
  fresh.reserve(100);
  EXPECT_TRUE(fresh.isLarge());
  EXPECT_EQ(fresh.tableCapacity(), 128u);
}

TEST(HybridHashSet, CopyingALargeSetKeepsItsBuckets) {
  set_of<4> source;
  for (unsigned long key = 0; key < 300; ++key) {
    source.insert(key << 10);
  }
  ASSERT_TRUE(source.isLarge());
  set_of<4> copy(source);
  EXPECT_TRUE(copy.isLarge());
  EXPECT_EQ(copy.tableCapacity(), source.tableCapacity());
  EXPECT_EQ(copy.size(), 300u);
  std::vector<unsigned long> copied = keysInOrder(copy);
  std::vector<unsigned long> held = keysInOrder(source);
  std::sort(copied.begin(), copied.end());
  std::sort(held.begin(), held.end());
  EXPECT_EQ(copied, held);
  const std::uint64_t word = copy.handle();
  copy = copy;
  EXPECT_EQ(copy.handle(), word) << "assigning a set to itself changes nothing";
  const set_of<4> empty;
  const set_of<4> emptyCopy(empty);
  EXPECT_EQ(emptyCopy.handle(), 1u) << "a copy of an empty set allocates nothing";
}

TEST(HybridHashSetDifferential, AgainstUnorderedSet) {
  struct run {
    std::uint64_t seed;
    std::uint64_t (*key)(std::mt19937_64&);
    int steps;
  };
  const run runs[] = {
      {41, [](std::mt19937_64& rng) { return rng() % 90; }, 40000},  // hovers around the small limit
      {42, [](std::mt19937_64& rng) { return rng() % 3000; }, 40000},
      {43, [](std::mt19937_64& rng) { return (rng() % 400) << 12; }, 30000},
      {44, [](std::mt19937_64& rng) { return rng(); }, 20000},
  };
  for (const run& r : runs) {
    std::mt19937_64 rng(r.seed);
    set_of<1> set;
    std::unordered_set<unsigned long> model;
    for (int step = 0; step < r.steps; ++step) {
      const unsigned long key = r.key(rng);
      const unsigned op = static_cast<unsigned>(rng() % 1000);
      if (op < 500) {
        ASSERT_EQ(set.insert(key), model.insert(key).second) << "seed " << r.seed << " step " << step;
      } else if (op < 850) {
        ASSERT_EQ(set.erase(key), model.erase(key)) << "seed " << r.seed << " step " << step;
      } else if (op < 990) {
        ASSERT_EQ(set.contains(key), model.count(key) == 1) << "seed " << r.seed << " step " << step;
        const auto found = set.find(key);
        ASSERT_EQ(found != set.end() && found.key() == key, model.count(key) == 1);
      } else if (op < 995) {
        set_of<1> copy(set);
        set = std::move(copy);
      } else if (op < 999) {
        set_of<1> copy;
        copy = set;
        set = copy;
      } else {
        set.clear();
        model.clear();
      }
      ASSERT_EQ(set.size(), model.size()) << "seed " << r.seed << " step " << step;
      if (step % 1000 == 0) {
        std::unordered_set<unsigned long> seen;
        set.forEach([&seen](unsigned long k) { EXPECT_TRUE(seen.insert(k).second); });
        ASSERT_TRUE(seen == model) << "seed " << r.seed << " step " << step;
      }
    }
  }
}

}  // namespace
