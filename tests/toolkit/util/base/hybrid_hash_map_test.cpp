#include "toolkit/util/base/hybrid_hash_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "tests/toolkit/util/base/container_test_types.h"
#include "toolkit/util/base/hash_key_traits.h"
#include "toolkit/util/zarn_string.h"

namespace {

using bex::base::hybrid_hash_map;
using bex::base::hybrid_hash_map_constants;
using bex::test::counted;
using bex::test::expectRefs;
using bex::test::tracked;
using bex::test::tracked_pointer;
using bex::test::tracked_pool;

template <unsigned long A, typename Value = unsigned long>
using map_of = hybrid_hash_map<unsigned long, Value, hybrid_hash_map_constants<A>>;

TEST(HybridHashMap, PassesThroughEverySmallCapacity) {
  map_of<1> map;
  EXPECT_EQ(sizeof(map), 8u);
  std::vector<std::uint64_t> capacities;
  for (unsigned long key = 0; key < 10; ++key) {
    ASSERT_TRUE(map.insert(key, ~key));
    capacities.push_back(map.tableCapacity());
  }
  EXPECT_EQ(capacities, (std::vector<std::uint64_t>{1, 2, 4, 4, 8, 8, 8, 8, 16, 16}));
  EXPECT_EQ(map.memoryByteCount(), 8u + 16 * 16);
  for (unsigned long key = 0; key < 10; ++key) {
    ASSERT_TRUE(map.find(key) != map.end());
    EXPECT_EQ(map.find(key).value(), ~key);
  }
  EXPECT_TRUE(map.find(10) == map.end());
  EXPECT_FALSE(map.insert(3, 0));
  EXPECT_EQ(map.find(3).value(), ~3UL);
}

TEST(HybridHashMap, ConversionAtSixteenBucketsAlwaysSucceeds) {
  map_of<1> map;
  for (unsigned long i = 0; i < 64; ++i) {
    map.insert(i << 20, i);
  }
  EXPECT_FALSE(map.isLarge());
  map.insert(64UL << 20, 64);
  EXPECT_TRUE(map.isLarge());
  EXPECT_EQ(map.tableCapacity(), 16u);
  EXPECT_EQ(map.segmentCount(), 8u);
  EXPECT_EQ(map.memoryByteCount(), 4096u) << "64 + 16 buckets of 64 + 9 blocks of 256, in whole pages";
  for (unsigned long i = 0; i <= 64; ++i) {
    ASSERT_TRUE(map.find(i << 20) != map.end());
    EXPECT_EQ(map.find(i << 20).value(), i);
  }
  // The pool of 80 nodes runs out at the 84th colliding key: the table doubles until there is room.
  for (unsigned long i = 65; i < 83; ++i) {
    map.insert(i << 20, i);
  }
  EXPECT_EQ(map.tableCapacity(), 16u);
  map.insert(83UL << 20, 83);
  EXPECT_EQ(map.tableCapacity(), 2048u);
  EXPECT_EQ(map.segmentCount(), 16u);
  EXPECT_EQ(map.size(), 84u);
}

// A 40-byte key with traits of its own and a 16-byte value: 192-byte buckets of three entries, 64-byte
// nodes, 656-byte node blocks placed at multiples of their size.
struct wide_key {
  std::uint64_t words[5];
};
struct wide_key_traits {
  static std::uint64_t hash(const wide_key& key) noexcept { return key.words[0] * 31 + key.words[4]; }
  static bool equal(const wide_key& a, const wide_key& b) noexcept {
    return std::equal(std::begin(a.words), std::end(a.words), std::begin(b.words));
  }
};
struct wide_value {
  std::uint64_t position;
  std::uint64_t count;
  friend bool operator==(const wide_value&, const wide_value&) = default;
};
using wide_map = hybrid_hash_map<wide_key, wide_value, hybrid_hash_map_constants<1>,
                                 bex::base::hybrid_hash_map_traits<wide_key, wide_value, wide_key_traits>>;

TEST(HybridHashMap, WideEntriesKeepTheirGeometry) {
  EXPECT_EQ(sizeof(wide_map::bucket_type), 192u);
  EXPECT_EQ(sizeof(wide_map::segment_value_type), 64u);
  EXPECT_EQ(sizeof(wide_map::segment_type), 656u);
  EXPECT_EQ(sizeof(wide_map::small_slot), 56u);
  wide_map map;
  for (std::uint64_t i = 0; i < 500; ++i) {
    ASSERT_TRUE(map.insert(wide_key{{i, i + 1, i + 2, i + 3, i % 7}}, wide_value{i, 2 * i}));
  }
  EXPECT_TRUE(map.isLarge());
  for (std::uint64_t i = 0; i < 500; ++i) {
    const auto it = map.find(wide_key{{i, i + 1, i + 2, i + 3, i % 7}});
    ASSERT_TRUE(it != map.end());
    EXPECT_EQ(it.value(), (wide_value{i, 2 * i}));
  }
  EXPECT_TRUE(map.find(wide_key{{1, 2, 3, 4, 0}}) == map.end());
}

TEST(HybridHashMap, VisitingOrder) {
  map_of<4096> map;  // large from the first entry
  EXPECT_EQ(map.handle(), 1u);
  for (unsigned long key : {4096UL, 0UL, 8192UL, 12288UL, 16384UL, 1UL}) {
    map.insert(key, key + 1);
  }
  EXPECT_TRUE(map.isLarge());
  EXPECT_EQ(map.tableCapacity(), 4096u);
  std::vector<unsigned long> keys;
  map.forEach([&keys](unsigned long key, unsigned long value) {
    EXPECT_EQ(value, key + 1);
    keys.push_back(key);
  });
  EXPECT_EQ(keys, (std::vector<unsigned long>{4096, 0, 8192, 16384, 12288, 1}));
}

TEST(HybridHashMap, ReferenceCountsOfIntrusiveValues) {
  tracked_pool pool;
  const std::vector<tracked*> objects = pool.makeMany(300);
  {
    map_of<16, tracked_pointer> map;
    for (int i = 0; i < 300; ++i) {
      // Small growth, conversion to the large form, then rebuilds as colliding keys exhaust the pool.
      map.insert(static_cast<unsigned long>(i) << 20, tracked_pointer(objects[static_cast<std::size_t>(i)]));
    }
    EXPECT_TRUE(map.isLarge());
    EXPECT_GT(map.tableCapacity(), 16u);
    expectRefs(objects, 1, "after growth");
    EXPECT_FALSE(map.insert(7UL << 20, tracked_pointer(objects[8])));
    expectRefs(objects, 1, "after a refused insert");
    {
      map_of<16, tracked_pointer> copy(map);
      expectRefs(objects, 2, "with a copy");
      map_of<16, tracked_pointer> moved(std::move(copy));
      expectRefs(objects, 2, "after a move");
      const map_of<16, tracked_pointer> empty;
      moved = empty;
      expectRefs(objects, 1, "after assigning an empty map");
      EXPECT_EQ(moved.handle(), 3u);
    }
    EXPECT_EQ(map.find(5UL << 20).value().get(), objects[5]);
  }
  for (tracked* object : objects) {
    EXPECT_EQ(object->refs(), 0u);
    EXPECT_EQ(object->releases.load(), 1u);
  }

  tracked* one = pool.make(999);
  map_of<16, tracked_pointer> small;
  small.insert(1, tracked_pointer(one));
  map_of<16, tracked_pointer> copy;
  copy = small;
  EXPECT_EQ(one->refs(), 2u);
  small.clear();
  EXPECT_EQ(small.handle(), 1u);
  EXPECT_EQ(one->refs(), 1u);
  copy.clear();
  EXPECT_EQ(one->refs(), 0u);
  EXPECT_EQ(one->releases.load(), 1u);
}

TEST(HybridHashMap, InsertingAValueHeldByTheMapItselfWhileItGrows) {
  tracked_pool pool;
  tracked* object = pool.make(1);
  map_of<1, tracked_pointer> map;
  map.insert(0, tracked_pointer(object));
  for (unsigned long key = 1; key < 200; ++key) {
    map.insert(key << 20, map.find(0).value());
  }
  EXPECT_EQ(object->refs(), 200u);
  map.clear();
  EXPECT_EQ(object->refs(), 0u);
}

TEST(HybridHashMap, EraseReleasesValuesInEveryForm) {
  tracked_pool pool;
  const std::vector<tracked*> objects = pool.makeMany(120);
  map_of<1, tracked_pointer> map;
  map.insert(1, tracked_pointer(objects[1]));
  map.insert(2, tracked_pointer(objects[2]));
  EXPECT_EQ(map.erase(1), 1u);
  EXPECT_EQ(objects[1]->releases.load(), 1u);
  EXPECT_EQ(map.erase(1), 0u);
  EXPECT_EQ(map.size(), 1u);

  for (unsigned long i = 3; i < 100; ++i) {
    map.insert(i << 4, tracked_pointer(objects[i]));  // the large form, colliding keys in chains
  }
  ASSERT_TRUE(map.isLarge());
  std::vector<unsigned long> before;
  map.forEach([&before](unsigned long key, const tracked_pointer&) { before.push_back(key); });
  // The first embedded entry of the crowded bucket goes; the chain's first node takes its slot.
  const unsigned long embedded = before[1];
  ASSERT_EQ(map.erase(embedded), 1u);
  EXPECT_EQ(objects[embedded >> 4]->releases.load(), 1u);
  std::vector<unsigned long> after;
  map.forEach([&after](unsigned long key, const tracked_pointer&) { after.push_back(key); });
  EXPECT_EQ(after.size(), before.size() - 1);
  EXPECT_EQ(after[1], before[3]) << "the chain's first node moves into the freed slot";
  EXPECT_EQ(after[3], before[4]);
  for (unsigned long i = 3; i < 100; ++i) {
    EXPECT_EQ(map.contains(i << 4), (i << 4) != embedded) << i;
  }
  map.clear();
  for (unsigned long i = 2; i < 100; ++i) {
    EXPECT_EQ(objects[i]->refs(), 0u) << i;
    EXPECT_EQ(objects[i]->releases.load(), 1u) << i;
  }
}

// Keys that own shared text: stored keys hold a reference from insertion until erasure or the end of the
// storage, through growth, conversion and copies.
TEST(HybridHashMap, TextKeysAreSharedWhileStored) {
  using text_traits = bex::base::hash_map_text_key_traits<zarn::zarn_string>;
  using text_map = hybrid_hash_map<zarn::zarn_string, unsigned long, hybrid_hash_map_constants<1>,
                                   bex::base::hybrid_hash_map_traits<zarn::zarn_string, unsigned long, text_traits>>;
  std::vector<zarn::zarn_string> names;
  for (int i = 0; i < 200; ++i) {
    names.emplace_back(("topic/" + std::to_string(i)).c_str());
  }
  {
    text_map map;
    for (std::size_t i = 0; i < names.size(); ++i) {
      ASSERT_TRUE(map.insert(names[i], i));
    }
    EXPECT_TRUE(map.isLarge());
    EXPECT_FALSE(map.insert(zarn::zarn_string("topic/7"), 0));
    EXPECT_EQ(map.find(zarn::zarn_string("topic/7")).value(), 7u);
    EXPECT_EQ(names[7].pImpl()->refs(), 2u);
    text_map copy(map);
    EXPECT_EQ(names[7].pImpl()->refs(), 3u);
    EXPECT_EQ(map.erase(names[7]), 1u);
    EXPECT_EQ(names[7].pImpl()->refs(), 2u);
    copy.clear();
    EXPECT_EQ(names[7].pImpl()->refs(), 1u);
  }
  for (const zarn::zarn_string& name : names) {
    EXPECT_EQ(name.pImpl()->refs(), 1u) << name.c_str();
  }
}

// Keys and values that notice being built, copied or destroyed when they are not live objects, through
// random insertions, erasures, copies, moves, reservations and clears.
struct counted_key_traits {
  static std::uint64_t hash(const counted& key) noexcept { return static_cast<std::uint64_t>(key.value) << 12; }
  static bool equal(const counted& a, const counted& b) noexcept { return a.value == b.value; }
};

TEST(HybridHashMapDifferential, KeysWithDestructors) {
  using counted_map = hybrid_hash_map<counted, counted, hybrid_hash_map_constants<1>,
                                      bex::base::hybrid_hash_map_traits<counted, counted, counted_key_traits>>;
  counted::reset();
  {
    std::mt19937_64 rng(58);
    counted_map map;
    std::unordered_map<long, long> model;
    for (int step = 0; step < 20000; ++step) {
      const long key = static_cast<long>(rng() % 300);
      const unsigned op = static_cast<unsigned>(rng() % 1000);
      if (op < 550) {
        const long value = static_cast<long>(rng() % 1000);
        ASSERT_EQ(map.insert(counted(key), counted(value)), model.emplace(key, value).second) << step;
      } else if (op < 900) {
        ASSERT_EQ(map.erase(counted(key)), model.erase(key)) << step;
      } else if (op < 990) {
        const auto it = map.find(counted(key));
        const auto found = model.find(key);
        ASSERT_EQ(it != map.end(), found != model.end()) << step;
        if (it != map.end()) {
          ASSERT_EQ(it.value().value, found->second);
        }
      } else if (op < 994) {
        counted_map copy(map);
        map = std::move(copy);
      } else if (op < 997) {
        map.reserve(static_cast<std::uint64_t>(rng() % 400));
      } else if (op < 999) {
        counted_map copy;
        copy = map;
        map = copy;
      } else {
        map.clear();
        model.clear();
      }
      ASSERT_EQ(map.size(), model.size()) << step;
    }
    std::unordered_map<long, long> seen;
    map.forEach([&seen](const counted& k, const counted& v) { EXPECT_TRUE(seen.emplace(k.value, v.value).second); });
    EXPECT_TRUE(seen == model);
  }
  EXPECT_EQ(counted::live, 0);
  EXPECT_EQ(counted::faults, 0);
}

template <typename Value, typename MakeValue>
void runDifferential(std::uint64_t seed, int steps, std::uint64_t (*makeKey)(std::mt19937_64&), MakeValue makeValue) {
  std::mt19937_64 rng(seed);
  map_of<1, Value> map;
  std::unordered_map<unsigned long, Value> model;
  for (int step = 0; step < steps; ++step) {
    const unsigned long key = makeKey(rng);
    const unsigned op = static_cast<unsigned>(rng() % 1000);
    if (op < 600) {
      const Value value = makeValue(rng);
      ASSERT_EQ(map.insert(key, value), model.emplace(key, value).second) << "seed " << seed << " step " << step;
    } else if (op < 800) {
      ASSERT_EQ(map.erase(key), model.erase(key)) << "seed " << seed << " step " << step;
    } else if (op < 990) {
      const auto found = model.find(key);
      const auto it = map.find(key);
      ASSERT_EQ(it != map.end(), found != model.end()) << "seed " << seed << " step " << step;
      ASSERT_EQ(map.contains(key), found != model.end());
      if (it != map.end()) {
        ASSERT_TRUE(it.key() == key);
        ASSERT_TRUE(it.value() == found->second);
      }
    } else if (op < 995) {
      map_of<1, Value> copy(map);
      map = copy;
    } else if (op < 998) {
      map_of<1, Value> moved(std::move(map));
      map = std::move(moved);
    } else {
      map.clear();
      model.clear();
    }
    ASSERT_EQ(map.size(), model.size()) << "seed " << seed << " step " << step;
    if (step % 1000 == 0 || step == steps - 1) {
      std::unordered_map<unsigned long, Value> seen;
      map.forEach([&seen](unsigned long k, const Value& v) { EXPECT_TRUE(seen.emplace(k, v).second); });
      ASSERT_TRUE(seen == model) << "seed " << seed << " step " << step;
    }
  }
}

std::uint64_t fewKeys(std::mt19937_64& rng) { return rng() % 100; }
std::uint64_t manyKeys(std::mt19937_64& rng) { return rng() % 5000; }
std::uint64_t collidingKeys(std::mt19937_64& rng) { return (rng() % 500) << 16; }

TEST(HybridHashMapDifferential, AgainstUnorderedMap) {
  auto number = [](std::mt19937_64& rng) { return static_cast<unsigned long>(rng()); };
  runDifferential<unsigned long>(51, 30000, fewKeys, number);
  runDifferential<unsigned long>(52, 30000, manyKeys, number);
  runDifferential<unsigned long>(53, 20000, collidingKeys, number);
  counted::reset();
  auto record = [](std::mt19937_64& rng) { return counted(static_cast<long>(rng() % 1000)); };
  runDifferential<counted>(54, 20000, fewKeys, record);
  runDifferential<counted>(55, 20000, collidingKeys, record);
  EXPECT_EQ(counted::live, 0);
  EXPECT_EQ(counted::faults, 0);
}

TEST(HybridHashMapDifferential, IntrusiveValuesBalanceTheirCounts) {
  tracked_pool pool;
  const std::vector<tracked*> objects = pool.makeMany(40);
  runDifferential<tracked_pointer>(56, 30000, collidingKeys,
                                   [&objects](std::mt19937_64& rng) { return tracked_pointer(objects[rng() % 40]); });
  runDifferential<tracked_pointer>(57, 30000, fewKeys,
                                   [&objects](std::mt19937_64& rng) { return tracked_pointer(objects[rng() % 40]); });
  expectRefs(objects, 0);
}

}  // namespace
