#include "toolkit/util/base/worklist.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "tests/toolkit/util/base/container_test_types.h"
#include "toolkit/memory/allocate.h"
#include "toolkit/memory/mmap.h"

namespace {

using bex::test::counted;
using bex::test::expectRefs;
using bex::test::tracked;
using bex::test::tracked_pointer;
using bex::test::tracked_pool;

template <typename T, typename SizeType = unsigned long>
using list_of = bex::worklist<T, bex::worklist_traits<T, SizeType>>;

// Opens the protected operations for the tests.
template <typename List>
struct open_list : List {
  using List::_reserveNoCheck;
};

std::uint64_t mappingsMade() { return bex::_mmap_detail::g_mappedCount.load(); }
std::uint64_t mappingsUndone() { return bex::_mmap_detail::g_unmappedCount.load(); }

TEST(Worklist, CapacityRule) {
  struct row {
    unsigned long request;
    unsigned long capacity;
  };
  for (const row& r : std::vector<row>{{0, 8},
                                       {1, 8},
                                       {5, 8},
                                       {8, 8},
                                       {9, 16},
                                       {17, 32},
                                       {1000, 1024},
                                       {1024, 1024},
                                       {1025, 2048},
                                       {1UL << 31, 1UL << 31}}) {
    EXPECT_EQ(bex::worklist_traits<long>::capacityFor(r.request), r.capacity) << r.request;
  }
  for (const row& r : std::vector<row>{{5, 8}, {9, 16}, {1024, 1024}}) {
    list_of<long> list;
    list.reserve(static_cast<unsigned long>(r.request));
    EXPECT_EQ(list.allocated(), r.capacity) << r.request;
    list.reserve(3);
    EXPECT_EQ(list.allocated(), r.capacity) << "reserve below the capacity changes nothing";
  }
}

TEST(Worklist, GrowthDoublesFromEight) {
  list_of<long> list;
  EXPECT_EQ(list.allocated(), 0u);
  EXPECT_EQ(list.memoryByteCount(), 0u);
  EXPECT_EQ(list.begin(), nullptr);
  std::vector<unsigned long> seen;
  for (long i = 0; i < 40; ++i) {
    list.push_back(i);
    if (seen.empty() || seen.back() != list.allocated()) {
      seen.push_back(list.allocated());
    }
  }
  EXPECT_EQ(seen, (std::vector<unsigned long>{8, 16, 32, 64}));
  for (long i = 0; i < 40; ++i) {
    EXPECT_EQ(list[static_cast<unsigned long>(i)], i);
  }
}

// The array is mapped exactly when capacity × element size reaches 64 KiB.
template <typename T>
void expectMappingSwitch(unsigned long lastHeapCapacity) {
  const std::uint64_t before = mappingsMade();
  {
    list_of<T> list;
    list.reserve(lastHeapCapacity);
    EXPECT_EQ(mappingsMade(), before) << sizeof(T);
    EXPECT_EQ(list.memoryByteCount(), lastHeapCapacity * sizeof(T));
    list.resize(lastHeapCapacity);
    list.push_back(T{});
    EXPECT_EQ(list.allocated(), 2 * lastHeapCapacity);
    EXPECT_EQ(mappingsMade(), before + 1) << sizeof(T);
    EXPECT_EQ(list.memoryByteCount(), 2 * lastHeapCapacity * sizeof(T));
  }
}

struct sixteen_bytes {
  std::uint64_t a = 0;
  std::uint64_t b = 0;
};

struct twenty_four_bytes {
  std::uint64_t words[3] = {};
};

struct two_hundred_fifty_six_bytes {
  unsigned char bytes[256] = {};
};

TEST(Worklist, LargeArraysAreMappings) {
  const std::uint64_t undoneBefore = mappingsUndone();
  const std::uint64_t unmappedBytesBefore = bex::_mmap_detail::g_unmappedByteCount.load();
  expectMappingSwitch<std::uint64_t>(4096);
  expectMappingSwitch<sixteen_bytes>(2048);
  expectMappingSwitch<unsigned char>(32768);
  expectMappingSwitch<twenty_four_bytes>(2048);
  expectMappingSwitch<two_hundred_fifty_six_bytes>(128);
  EXPECT_EQ(mappingsUndone(), undoneBefore + 5);
  EXPECT_EQ(bex::_mmap_detail::g_unmappedByteCount.load() - unmappedBytesBefore, 4 * 65536u + 98304u)
      << "each mapping is unmapped whole, in pages";
}

TEST(Worklist, MappedArraysOfPointersAreReleased) {
  tracked_pool pool;
  tracked* object = pool.make(1);
  {
    list_of<tracked_pointer> list;
    for (int i = 0; i < 9000; ++i) {
      list.push_back(tracked_pointer(object));
    }
    EXPECT_EQ(list.allocated(), 16384u);
    EXPECT_EQ(object->refs(), 9000u);
  }
  EXPECT_EQ(object->refs(), 0u);
  EXPECT_EQ(object->releases.load(), 1u);
}

TEST(Worklist, EverySlotIsBuiltAndDestroyedOnce) {
  counted::reset();
  {
    list_of<counted> list;
    for (long i = 0; i < 100; ++i) {
      list.push_back(counted(i));
    }
    // Arrays of 8, 16, 32, 64 and 128 slots, each filled from one default element.
    EXPECT_EQ(list.allocated(), 128u);
    EXPECT_EQ(counted::live, 128);
    list_of<counted> copy(list);
    EXPECT_EQ(counted::live, 256);
    copy.erase(copy.begin() + 3);
    copy.clear();
    list = copy;
    EXPECT_EQ(list.size(), 0u);
    EXPECT_EQ(list.allocated(), 128u);
  }
  EXPECT_EQ(counted::live, 0);
  EXPECT_EQ(counted::faults, 0);
}

TEST(Worklist, GrowthStealsPointersWithoutCountChanges) {
  tracked_pool pool;
  std::vector<tracked*> objects;
  list_of<tracked_pointer> list;
  for (int i = 0; i < 100; ++i) {
    objects.push_back(pool.make(i));
    list.push_back(tracked_pointer(objects.back()));
    for (tracked* object : objects) {
      ASSERT_EQ(object->refs(), 1u);
    }
  }
  {
    open_list<list_of<tracked_pointer>> rebuilt;
    rebuilt.push_back(tracked_pointer(objects[0]));
    rebuilt._reserveNoCheck(8);  // rebuilds even at the same capacity
    EXPECT_EQ(objects[0]->refs(), 2u);
  }
  list_of<tracked_pointer> copy(list);
  EXPECT_EQ(objects[7]->refs(), 2u);
  copy.erase(copy.begin() + 7);
  EXPECT_EQ(objects[7]->refs(), 1u);
  copy.clear();
  EXPECT_EQ(objects[8]->refs(), 1u);
  list.pop_back();
  EXPECT_EQ(objects[99]->refs(), 0u);
  EXPECT_EQ(objects[99]->releases.load(), 1u);
}

TEST(Worklist, CopyKeepsTheSourceCapacity) {
  counted::reset();
  list_of<counted> source;
  source.reserve(16);
  for (long i = 1; i <= 3; ++i) {
    source.push_back(counted(i));
  }
  list_of<counted> copy(source);
  EXPECT_EQ(copy.size(), 3u);
  EXPECT_EQ(copy.allocated(), 16u);
  for (unsigned long i = 3; i < 16; ++i) {
    EXPECT_EQ(copy.begin()[i].value, 0) << "slot " << i << " holds the default element";
  }
  list_of<counted> empty;
  list_of<counted> emptyCopy(empty);
  EXPECT_EQ(emptyCopy.allocated(), 0u);
}

TEST(Worklist, AssignmentKeepsALargeEnoughArrayAndResetsTheSurplus) {
  tracked_pool pool;
  std::vector<tracked*> objects;
  list_of<tracked_pointer> target;
  for (int i = 0; i < 5; ++i) {
    objects.push_back(pool.make(i));
    target.push_back(tracked_pointer(objects.back()));
  }
  tracked* const* const arrayBefore = reinterpret_cast<tracked* const*>(target.begin());
  list_of<tracked_pointer> two;
  two.push_back(target[0]);
  two.push_back(target[1]);
  target = two;
  EXPECT_EQ(reinterpret_cast<tracked* const*>(target.begin()), arrayBefore);
  EXPECT_EQ(target.size(), 2u);
  EXPECT_EQ(target.allocated(), 8u);
  for (unsigned long i = 2; i < 5; ++i) {
    EXPECT_EQ(target.begin()[i].get(), nullptr);
    EXPECT_EQ(objects[i]->releases.load(), 1u);
  }
  EXPECT_EQ(objects[0]->refs(), 2u);
  target = target;
  EXPECT_EQ(target.size(), 2u);
  EXPECT_EQ(objects[0]->refs(), 2u);
}

TEST(Worklist, AssignmentBeyondTheCapacityTakesTheSourceCapacity) {
  list_of<long> source;
  source.reserve(64);
  for (long i = 0; i < 9; ++i) {
    source.push_back(i);
  }
  list_of<long> target;
  target.push_back(100);
  target = source;
  EXPECT_EQ(target.allocated(), 64u);
  EXPECT_EQ(target.size(), 9u);
  EXPECT_EQ(target[8], 8);

  list_of<long> oneInSixtyFour;
  oneInSixtyFour.reserve(64);
  oneInSixtyFour.push_back(7);
  list_of<long> small;
  small._copy(oneInSixtyFour, 1, oneInSixtyFour.allocated());
  EXPECT_EQ(small.allocated(), 64u);
  EXPECT_EQ(small[0], 7);
}

TEST(Worklist, EraseAndClearEdges) {
  list_of<long> list;
  for (long i = 1; i <= 3; ++i) {
    list.push_back(i);
  }
  list.erase(list.end());  // past the live elements
  list.erase(list.begin() + 5);
  list.erase(nullptr);
  EXPECT_EQ(list.size(), 3u);
  list.erase(list.begin());
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], 2);
  EXPECT_EQ(list[1], 3);
  EXPECT_EQ(list.begin()[2], 0);
  list.erase(list.begin() + 1);
  EXPECT_EQ(list.size(), 1u);
  EXPECT_EQ(list.begin()[1], 0);
  list._clear(list.size());
  EXPECT_EQ(list[0], 2);
  list.clear();
  EXPECT_EQ(list.size(), 0u);
  EXPECT_EQ(list.allocated(), 8u);
  EXPECT_EQ(list.begin()[0], 0);
  list_of<long> never;
  never.clear();
  never.erase(nullptr);
  EXPECT_EQ(never.allocated(), 0u);
}

TEST(Worklist, AppendingItsOwnElementWhileGrowing) {
  list_of<std::string> list;
  list.push_back(std::string(40, 'a'));
  for (int i = 0; i < 20; ++i) {
    list.push_back(list[0]);
    list.push_back_with_move(std::move(list[list.size() - 1]));
  }
  list.push_back(list);
  for (const std::string& text : list) {
    EXPECT_TRUE(text.empty() || text == std::string(40, 'a'));
  }
  EXPECT_EQ(list.size(), 82u);
}

TEST(Worklist, EmplaceBackBuildsInTheNextSlot) {
  counted::reset();
  {
    list_of<counted> list;
    for (long i = 0; i < 9; ++i) {
      list.emplace_back(i * 10);
    }
    EXPECT_EQ(list.allocated(), 16u);
    EXPECT_EQ(list[8].value, 80);
  }
  EXPECT_EQ(counted::live, 0);
  EXPECT_EQ(counted::faults, 0);
}

// A record whose copies can be made to fail, counting the live ones.
struct fragile {
  static inline long live = 0;
  static inline long copiesLeft = -1;  // negative: no failure

  fragile() noexcept { ++live; }
  fragile(const fragile& other) : value(other.value) {
    if (copiesLeft == 0) {
      throw std::bad_alloc();
    }
    --copiesLeft;
    ++live;
  }
  fragile& operator=(const fragile&) = default;
  ~fragile() { --live; }

  long value = 0;
};

TEST(Worklist, AFailedCopyLeavesTheListAsItWas) {
  fragile::live = 0;
  {
    list_of<fragile> list;
    for (long i = 0; i < 8; ++i) {
      list.push_back(fragile()).value = i;
    }
    ASSERT_EQ(fragile::live, 8);
    fragile::copiesLeft = 10;  // the growth to 16 needs 8 default slots and 8 copies
    EXPECT_THROW(list.push_back(fragile()), std::bad_alloc);
    fragile::copiesLeft = -1;
    EXPECT_EQ(fragile::live, 8) << "every slot built by the failed growth is destroyed";
    EXPECT_EQ(list.size(), 8u);
    EXPECT_EQ(list.allocated(), 8u);
    for (long i = 0; i < 8; ++i) {
      EXPECT_EQ(list[static_cast<unsigned long>(i)].value, i);
    }
    fragile::copiesLeft = 3;
    EXPECT_THROW(list_of<fragile> copy(list), std::bad_alloc);
    fragile::copiesLeft = -1;
    EXPECT_EQ(fragile::live, 8);
  }
  EXPECT_EQ(fragile::live, 0);
}

TEST(Worklist, WithoutAnArray) {
  list_of<long> never;
  const list_of<long> empty;
  never = empty;
  EXPECT_EQ(never.begin(), nullptr) << "copying nothing creates no array";
  // An array given back with a count of 0 is a heap block.
  bex::worklist_traits<long>::deallocate(0, static_cast<long*>(bex::allocate(64)));
}

TEST(Worklist, CapacityRequestsBeyondTheLimitEndTheProcess) {
  EXPECT_DEATH(bex::worklist_traits<long>::capacityFor((1UL << 32) + 1), "worklist capacity");
  EXPECT_DEATH((bex::worklist_traits<long, unsigned int>::capacityFor((1UL << 28) + 1)), "worklist capacity");
}

// Random operations on a worklist and a std::vector side by side. After each step the live elements
// agree; now and then every slot past the size must hold the default element and the capacity must be a
// power of two of at least eight.
template <typename T, typename SizeType, typename Make>
void runDifferential(std::uint64_t seed, Make make) {
  std::mt19937_64 rng(seed);
  list_of<T, SizeType> list;
  std::vector<T> model;
  auto pick = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  for (int step = 0; step < 12000; ++step) {
    const unsigned op = static_cast<unsigned>(rng() % 100);
    if (op < 30) {
      const T value = make(rng);
      list.push_back(value);
      model.push_back(value);
    } else if (op < 40) {
      T value = make(rng);
      model.push_back(value);
      list.push_back_with_move(std::move(value));
    } else if (op < 45) {
      const T value = make(rng);
      list.emplace_back(value);
      model.push_back(value);
    } else if (op < 55 && !model.empty()) {
      const std::size_t at = pick(model.size());
      list.erase(list.begin() + at);
      model.erase(model.begin() + static_cast<long>(at));
    } else if (op < 58 && !model.empty()) {
      const std::size_t first = pick(model.size());
      const std::size_t last = first + pick(model.size() - first) + 1;
      list.erase(list.begin() + first, list.begin() + last);
      model.erase(model.begin() + static_cast<long>(first), model.begin() + static_cast<long>(last));
    } else if (op < 66) {
      list.pop_back();
      if (!model.empty()) {
        model.pop_back();
      }
    } else if (op < 68) {
      const std::size_t n = pick(model.size() + 40);
      list.resize(static_cast<SizeType>(n));
      model.resize(n);
    } else if (op < 70) {
      list_of<T, SizeType> copy(list);
      list = copy;
    } else if (op < 72) {
      list_of<T, SizeType> other;
      const std::size_t n = pick(model.size() + 20);
      model.clear();
      for (std::size_t i = 0; i < n; ++i) {
        model.push_back(make(rng));
        other.push_back(model.back());
      }
      list = other;
    } else if (op < 73) {
      list.clear();
      model.clear();
    } else if (op < 75 && !model.empty()) {
      const std::size_t at = pick(model.size());
      list.push_back(list[static_cast<SizeType>(at)]);
      model.push_back(model[at]);
    } else if (op < 76 && model.size() < 3000) {
      const std::size_t before = model.size();
      list.push_back(list);
      for (std::size_t i = 0; i < before; ++i) {
        model.push_back(model[i]);
      }
    } else if (op < 77) {
      const std::size_t n = pick(50);
      const T value = make(rng);
      list.assign(static_cast<SizeType>(n), value);
      model.assign(n, value);
    } else if (op < 78) {
      list.reserve(static_cast<SizeType>(pick(3000)));
    } else if (op < 79 && model.size() < 4000) {
      const std::size_t n = 5000 + pick(5000);
      for (std::size_t i = 0; i < n; ++i) {
        model.push_back(make(rng));
        list.push_back(model.back());
      }
    } else if (op < 80) {
      list.release();
      model.clear();
    }
    if (model.size() > 12000) {
      list.clear();
      model.clear();
    }
    ASSERT_EQ(list.size(), model.size()) << "step " << step;
    if (!model.empty()) {
      ASSERT_TRUE(list[static_cast<SizeType>(model.size() - 1)] == model.back()) << "step " << step;
    }
    for (std::size_t i = 0; step % 16 == 0 && i < model.size(); ++i) {
      ASSERT_TRUE(list[static_cast<SizeType>(i)] == model[i]) << "step " << step << " index " << i;
    }
    if (step % 64 == 0 && list.allocated() != 0) {
      ASSERT_GE(list.allocated(), 8u);
      ASSERT_EQ(list.allocated() & (list.allocated() - 1), 0u);
      for (std::size_t i = list.size(); i < list.allocated(); ++i) {
        ASSERT_TRUE(list.begin()[i] == T{}) << "step " << step << " spare slot " << i;
      }
    }
  }
}

TEST(WorklistDifferential, Numbers) {
  runDifferential<unsigned long, unsigned long>(1, [](std::mt19937_64& rng) { return rng() | 1; });
  runDifferential<unsigned long, unsigned int>(2, [](std::mt19937_64& rng) { return rng() | 1; });
}

TEST(WorklistDifferential, RecordsWithDestructors) {
  counted::reset();
  runDifferential<counted, unsigned long>(
      3, [](std::mt19937_64& rng) { return counted(static_cast<long>(rng() % 1000) + 1); });
  EXPECT_EQ(counted::live, 0);
  EXPECT_EQ(counted::faults, 0);
  runDifferential<std::string, unsigned int>(4, [](std::mt19937_64& rng) { return std::string(rng() % 40 + 1, 'x'); });
}

TEST(WorklistDifferential, IntrusivePointersBalanceTheirCounts) {
  tracked_pool pool;
  const std::vector<tracked*> objects = pool.makeMany(50);
  runDifferential<tracked_pointer, unsigned long>(
      5, [&objects](std::mt19937_64& rng) { return tracked_pointer(objects[rng() % objects.size()]); });
  expectRefs(objects, 0);
}

}  // namespace
