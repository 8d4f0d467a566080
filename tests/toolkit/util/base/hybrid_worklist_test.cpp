#include "toolkit/util/base/hybrid_worklist.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/toolkit/util/base/container_test_types.h"

namespace {

using bex::test::counted;
using bex::test::expectRefs;
using bex::test::tracked;
using bex::test::tracked_pointer;
using bex::test::tracked_pool;

// Records the order in which elements are destroyed (by value; 0 is the default element).
struct ordered {
  static inline std::vector<long>* log = nullptr;
  long value = 0;
  ordered() = default;
  ordered(long v) : value(v) {}  // NOLINT: implicit, for brevity
  ordered(const ordered&) = default;
  ordered& operator=(const ordered&) = default;
  ~ordered() {
    if (log != nullptr) {
      log->push_back(value);
    }
  }
};

TEST(HybridWorklist, StaysInlineUpToItsCountThenSpills) {
  struct row {
    unsigned long inlineCount;
    unsigned long firstHeapCapacity;
  };
  auto spill = []<unsigned long N>(std::integral_constant<unsigned long, N>) {
    bex::hybrid_worklist<long, N> list;
    for (unsigned long i = 0; i < N; ++i) {
      list.push_back(static_cast<long>(i));
    }
    EXPECT_EQ(list.allocated(), N);
    EXPECT_EQ(list.memoryByteCount(), 0u);
    list.push_back(-1);
    return list.allocated();
  };
  EXPECT_EQ(spill(std::integral_constant<unsigned long, 3>{}), 8u);
  EXPECT_EQ(spill(std::integral_constant<unsigned long, 4>{}), 8u);
  EXPECT_EQ(spill(std::integral_constant<unsigned long, 16>{}), 32u);
  EXPECT_EQ(spill(std::integral_constant<unsigned long, 20>{}), 64u);
  EXPECT_EQ(spill(std::integral_constant<unsigned long, 64>{}), 128u);
  EXPECT_EQ(spill(std::integral_constant<unsigned long, 1024>{}), 2048u);

  bex::hybrid_worklist<long, 64> list;
  for (long i = 0; i < 129; ++i) {
    list.push_back(i);
  }
  EXPECT_EQ(list.allocated(), 256u);
  EXPECT_EQ(list.memoryByteCount(), 256 * sizeof(long));
}

TEST(HybridWorklist, SpillingLeavesTheInlineSlotsAtTheirDefault) {
  tracked_pool pool;
  std::vector<tracked*> objects;
  bex::hybrid_worklist<tracked_pointer, 3> list;
  for (int i = 0; i < 4; ++i) {
    objects.push_back(pool.make(i));
    list.push_back(tracked_pointer(objects.back()));
  }
  EXPECT_EQ(list.allocated(), 8u);
  for (tracked* object : objects) {
    EXPECT_EQ(object->refs(), 1u) << "moved into the heap array, not copied";
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(list[static_cast<unsigned long>(i)].get(), objects[static_cast<std::size_t>(i)]);
  }
  list.clear();
  EXPECT_EQ(list.allocated(), 8u) << "the heap array stays";
  for (tracked* object : objects) {
    EXPECT_EQ(object->refs(), 0u);
    EXPECT_EQ(object->releases.load(), 1u);
  }
  list.push_back(tracked_pointer(objects[0]));
  EXPECT_EQ(list.allocated(), 8u);
  EXPECT_EQ(objects[0]->refs(), 1u);
}

TEST(HybridWorklist, CopyOfASpilledListIsSpilledWithTheSameCapacity) {
  bex::hybrid_worklist<std::string, 3> list;
  for (int i = 0; i < 5; ++i) {
    list.push_back(std::to_string(i));
  }
  list.clear();
  list.push_back("a");
  list.push_back("b");
  bex::hybrid_worklist<std::string, 3> copy(list);
  EXPECT_EQ(copy.allocated(), 8u);
  EXPECT_EQ(copy.memoryByteCount(), 8 * sizeof(std::string));
  ASSERT_EQ(copy.size(), 2u);
  EXPECT_EQ(copy[1], "b");
}

// Assigning a shorter list leaves the surplus slots as they were until they are overwritten.
TEST(HybridWorklist, AssignmentKeepsSurplusSlots) {
  bex::hybrid_worklist<long, 8> target;
  for (long i = 1; i <= 5; ++i) {
    target.push_back(i);
  }
  bex::hybrid_worklist<long, 8> two;
  two.push_back(10);
  two.push_back(20);
  target = two;
  EXPECT_EQ(target.size(), 2u);
  EXPECT_EQ(target.begin()[2], 3);
  EXPECT_EQ(target.begin()[4], 5);
  target = target;
  EXPECT_EQ(target.size(), 2u);

  bex::hybrid_worklist<long, 2> narrow;
  narrow.push_back(1);
  bex::hybrid_worklist<long, 2> spilled;
  for (long i = 0; i < 5; ++i) {
    spilled.push_back(i);
  }
  narrow = spilled;
  EXPECT_EQ(narrow.allocated(), 8u);
  EXPECT_EQ(narrow.size(), 5u);
  EXPECT_EQ(narrow[4], 4);
}

TEST(HybridWorklist, DestructionGoesFromLastToFirstHeapThenInline) {
  std::vector<long> log;
  {
    bex::hybrid_worklist<ordered, 2> list;
    list.push_back(ordered(1));
    list.push_back(ordered(2));
    list.push_back(ordered(3));
    ordered::log = &log;
  }
  ordered::log = nullptr;
  // Heap array of 4 (three live, one default), last first; then the two inline slots, reset to default.
  EXPECT_EQ(log, (std::vector<long>{0, 3, 2, 1, 0, 0}));
}

TEST(HybridWorklist, ClearFromTheSizeChangesNothing) {
  struct open_list : bex::hybrid_worklist<long, 4> {
    using hybrid_worklist::_clear;
    using hybrid_worklist::_isDynamic;
  };
  open_list list;
  list.push_back(7);
  list._clear(list.size());
  EXPECT_EQ(list[0], 7);
  EXPECT_FALSE(list._isDynamic());
}

template <typename T, unsigned long N, typename Make>
void runDifferential(std::uint64_t seed, Make make) {
  std::mt19937_64 rng(seed);
  bex::hybrid_worklist<T, N> list;
  std::vector<T> model;
  auto pick = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  for (int step = 0; step < 8000; ++step) {
    const unsigned op = static_cast<unsigned>(rng() % 100);
    if (op < 35) {
      const T value = make(rng);
      list.push_back(value);
      model.push_back(value);
    } else if (op < 45) {
      T value = make(rng);
      model.push_back(value);
      list.push_back_with_move(std::move(value));
    } else if (op < 55 && !model.empty()) {
      const std::size_t at = pick(model.size());
      list.erase(list.begin() + at);
      model.erase(model.begin() + static_cast<long>(at));
    } else if (op < 65) {
      list.pop_back();
      if (!model.empty()) {
        model.pop_back();
      }
    } else if (op < 68) {
      const std::size_t n = pick(model.size() + 20);
      list.resize(n);
      model.resize(n);
    } else if (op < 71) {
      bex::hybrid_worklist<T, N> copy(list);
      list = copy;
    } else if (op < 73) {
      bex::hybrid_worklist<T, N> other;
      const std::size_t n = pick(2 * N + 10);
      model.clear();
      for (std::size_t i = 0; i < n; ++i) {
        model.push_back(make(rng));
        other.push_back(model.back());
      }
      list = other;
    } else if (op < 75 && !model.empty()) {
      const std::size_t at = pick(model.size());
      list.push_back(list[at]);
      model.push_back(model[at]);
    } else if (op < 77) {
      list.clear();
      model.clear();
    } else if (op < 78) {
      bex::hybrid_worklist<T, N> moved(std::move(list));
      list = std::move(moved);
    } else if (op < 79) {
      list = std::vector<T>(model.begin(), model.end());
    } else if (op < 80) {
      list.release();
      model.clear();
    }
    ASSERT_EQ(list.size(), model.size()) << "step " << step;
    for (std::size_t i = 0; i < model.size(); ++i) {
      ASSERT_TRUE(list[i] == model[i]) << "step " << step << " index " << i;
    }
  }
}

TEST(HybridWorklistDifferential, AgainstVector) {
  runDifferential<unsigned long, 4>(11, [](std::mt19937_64& rng) { return rng() | 1; });
  counted::reset();
  runDifferential<counted, 3>(12, [](std::mt19937_64& rng) { return counted(static_cast<long>(rng() % 100) + 1); });
  EXPECT_EQ(counted::live, 0);
  EXPECT_EQ(counted::faults, 0);
  runDifferential<std::string, 16>(13, [](std::mt19937_64& rng) { return std::string(rng() % 30 + 1, 'q'); });
}

TEST(HybridWorklistDifferential, IntrusivePointersBalanceTheirCounts) {
  tracked_pool pool;
  const std::vector<tracked*> objects = pool.makeMany(20);
  runDifferential<tracked_pointer, 64>(
      14, [&objects](std::mt19937_64& rng) { return tracked_pointer(objects[rng() % objects.size()]); });
  expectRefs(objects, 0);
}

}  // namespace
