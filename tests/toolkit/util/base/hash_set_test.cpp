#include "toolkit/util/base/hash_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_set>
#include <vector>

namespace {

using bex::base::hash_set;
using bex::base::hash_set_constants;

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
