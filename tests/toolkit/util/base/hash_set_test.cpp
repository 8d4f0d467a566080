#include "toolkit/util/base/hash_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_set>
#include <vector>

#include "tests/toolkit/util/base/container_test_types.h"

namespace {

using bex::base::hash_set;
using bex::base::hash_set_constants;
using bex::test::inspected;

template <unsigned long Buckets>
using set_of = hash_set<unsigned long, hash_set_constants<Buckets>>;

template <typename Set>
std::vector<unsigned long> keysInOrder(const Set& set) {
  std::vector<unsigned long> keys;
  for (unsigned long key : set) {
    keys.push_back(key);
  }
  return keys;
}

TEST(HashSet, HasTheGeometryOfAMapWithOneWordValues) {
  EXPECT_EQ(sizeof(set_of<16>::bucket_type), 64u);
  EXPECT_EQ(sizeof(set_of<16>::segment_type), 256u);
  set_of<128> set;
  EXPECT_EQ(set.memoryByteCount(), 0u);
  set.insert(1);
  EXPECT_EQ(set.bucket_count(), 128u);
  EXPECT_EQ(set.capacity(), 464u);
  EXPECT_EQ(set.memoryByteCount(), 12288u);
}

TEST(HashSet, ClearOfAGrownSetFreesTheTableAndItsFigures) {
  set_of<8> set;
  for (unsigned long key = 0; key < 200; ++key) {
    set.insert(key);
  }
  ASSERT_GT(set.bucket_count(), 8u);
  set.clear();
  EXPECT_EQ(set.bucket_count(), 0u);
  EXPECT_EQ(set.capacity(), 0u);
  EXPECT_EQ(set.memoryByteCount(), 0u);
  set.insert(1);
  EXPECT_EQ(set.bucket_count(), 8u);
  EXPECT_EQ(set.capacity(), 104u);
}

TEST(HashSet, InsertFindEraseAndIterationOrder) {
  set_of<8> set;
  for (unsigned long key : {0UL, 8UL, 16UL, 24UL, 32UL, 3UL}) {
    EXPECT_TRUE(set.insert(key));
  }
  EXPECT_FALSE(set.insert(8));
  EXPECT_TRUE(set.std_insert(8) == set.end());
  EXPECT_EQ(set.size(), 6u);
  EXPECT_EQ(keysInOrder(set), (std::vector<unsigned long>{0, 8, 16, 32, 24, 3}));
  EXPECT_TRUE(set.contains(24));
  EXPECT_EQ(*set.find(24), 24u);
  EXPECT_TRUE(set.find(40) == set.end());
  EXPECT_EQ(set.erase(8), 1u);
  EXPECT_EQ(keysInOrder(set), (std::vector<unsigned long>{0, 32, 16, 24, 3}));
  EXPECT_EQ(set.erase(8), 0u);
  auto it = set.std_insert(40);
  ASSERT_FALSE(it == set.end());
  EXPECT_EQ(*it, 40u);
}

TEST(HashSet, CollidingKeysGrowWhenThePoolRunsOut) {
  set_of<16> set;
  for (unsigned long i = 0; i < 83; ++i) {
    set.insert(i << 20);
  }
  EXPECT_EQ(set.bucket_count(), 16u);
  set.insert(83UL << 20);
  EXPECT_EQ(set.bucket_count(), 2048u);
  for (unsigned long i = 0; i < 84; ++i) {
    EXPECT_TRUE(set.contains(i << 20));
  }
}

TEST(HashSet, StateWordOfABucket) {
  using set = bex::base::hash_set<unsigned long, bex::base::hash_set_constants<16>>;
  using state = set::state_constants;
  EXPECT_EQ(state::bs_state_embed_count_mask, 63u);
  EXPECT_EQ(state::bs_state_embed_active_bit, 64u);
  EXPECT_EQ(state::bs_state_list_active_bit, 4096u);
  EXPECT_EQ(state::bs_state_counter, 8192u);
  inspected<set> keys;
  for (unsigned long key : {0UL, 16UL, 32UL, 48UL}) {
    keys.insert(key);
  }
  EXPECT_EQ(keys.state(0), 64u + 128 + 256 + 3 + 4096 + 4 * 8192);
  keys.erase(16);
  EXPECT_EQ(keys.state(0), 64u + 128 + 256 + 3 + 7 * 8192);
  EXPECT_EQ(keys.bucket(0)._hash[0], 0u) << "integer keys leave their hash places at zero";
}

TEST(HashSet, FourByteKeysTakeFourEmbeddedEntriesAndSevenNodesASegment) {
  using set = bex::base::hash_set<unsigned int, bex::base::hash_set_constants<16>>;
  using eight = bex::base::hash_set<unsigned long, bex::base::hash_set_constants<16>>;
  struct row {
    unsigned long value_size, calculated_bucket_size, bucket_embed_count, segment_value_count;
  };
  const row four{set::bucket_constants::value_size, set::bucket_constants::calculated_bucket_size,
                 set::bucket_constants::bucket_embed_count, set::bucket_constants::segment_value_count};
  const row wide{eight::bucket_constants::value_size, eight::bucket_constants::calculated_bucket_size,
                 eight::bucket_constants::bucket_embed_count, eight::bucket_constants::segment_value_count};
  EXPECT_EQ(four.value_size, 12u);
  EXPECT_EQ(four.calculated_bucket_size, 52u);
  EXPECT_EQ(four.bucket_embed_count, 4u);
  EXPECT_EQ(four.segment_value_count, 7u);
  EXPECT_EQ(wide.value_size, 16u);
  EXPECT_EQ(wide.calculated_bucket_size, 64u);
  EXPECT_EQ(wide.bucket_embed_count, 3u);
  EXPECT_EQ(wide.segment_value_count, 10u);
  EXPECT_EQ(set::bucket_constants::bucket_size, 64u);
  EXPECT_EQ(set::bucket_constants::max_segment_count, 18446744073709551615UL);
  EXPECT_EQ(sizeof(set::bucket_type), 64u);

  set keys;
  for (unsigned int i = 0; i < 60; ++i) {
    ASSERT_TRUE(keys.insert(i << 4));  // one bucket: four embedded, then all 56 nodes
  }
  EXPECT_EQ(keys.bucket_count(), 16u);
  EXPECT_EQ(keys.capacity(), 4u * 16 + 7 * 8);
  ASSERT_TRUE(keys.insert(60U << 4));
  EXPECT_GT(keys.bucket_count(), 16u);
  for (unsigned int i = 0; i <= 60; ++i) {
    EXPECT_TRUE(keys.contains(i << 4));
  }
  unsigned int stored = 0;
  EXPECT_EQ(keys.erase(5U << 4, stored), 1u);
  EXPECT_EQ(stored, 5U << 4);
}

TEST(HashSet, PointerKeyTraitsDropTheAlignmentBits) {
  using traits = bex::base::hash_set_key_pointer_traits<unsigned long, 6>;
  EXPECT_EQ(traits::hash(0x1000), 0x40u);
  hash_set<unsigned long, hash_set_constants<8>, bex::base::hash_set_traits<unsigned long, traits>> set;
  for (unsigned long i = 0; i < 100; ++i) {
    ASSERT_TRUE(set.insert(0x10000 + 64 * i));
  }
  EXPECT_EQ(set.bucket_count(), 8u) << "64-byte aligned addresses spread over the buckets";
  EXPECT_TRUE(set.contains(0x10000 + 64 * 99));
  EXPECT_FALSE(set.contains(0x10000 + 64 * 99 + 8));
}

TEST(HashSetDifferential, AgainstUnorderedSet) {
  struct run {
    std::uint64_t seed;
    std::uint64_t (*key)(std::mt19937_64&);
  };
  const run runs[] = {
      {31, [](std::mt19937_64& rng) { return rng() % 500; }},
      {32, [](std::mt19937_64& rng) { return (rng() % 300) << 20; }},
      {33, [](std::mt19937_64& rng) { return rng(); }},
  };
  for (const run& r : runs) {
    std::mt19937_64 rng(r.seed);
    set_of<16> set;
    std::unordered_set<unsigned long> model;
    for (int step = 0; step < 30000; ++step) {
      const unsigned long key = r.key(rng);
      const unsigned op = static_cast<unsigned>(rng() % 100);
      if (op < 50) {
        ASSERT_EQ(set.insert(key), model.insert(key).second);
      } else if (op < 90) {
        ASSERT_EQ(set.erase(key), model.erase(key));
      } else if (op < 98) {
        ASSERT_EQ(set.contains(key), model.count(key) == 1);
      } else if (op < 99) {
        set_of<16> copy(set);
        set = copy;
      } else if (rng() % 10 == 0) {
        set.clear();
        model.clear();
      }
      ASSERT_EQ(set.size(), model.size()) << "seed " << r.seed << " step " << step;
    }
    std::unordered_set<unsigned long> seen;
    for (unsigned long key : set) {
      ASSERT_TRUE(seen.insert(key).second);
    }
    EXPECT_TRUE(seen == model) << "seed " << r.seed;
  }
}

}  // namespace
