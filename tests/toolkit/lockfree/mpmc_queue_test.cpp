#include "toolkit/lockfree/mpmc_queue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/toolkit/lockfree/tracked_element.h"
#include "toolkit/memory/mmap.h"
#include "toolkit/util/atomic/atomic.h"
#include "toolkit/util/intrusive_pointer.h"

namespace {

using bex::lockfree::mpmc_queue;
using bex::lockfree::mpmc_queue_traits;

template <std::uint64_t S, std::uint64_t L>
using number_queue = mpmc_queue<mpmc_queue_traits<std::uint64_t, S, L, false, true>>;

// A record large enough that 1024 of them make a mapped block.
struct record {
  std::uint64_t words[8];
};
using mapped_queue = mpmc_queue<mpmc_queue_traits<record, 1024, 2, false, true>>;

struct mapping_counts {
  std::uint64_t mapped = bex::_mmap_detail::g_mappedCount.load();
  std::uint64_t unmapped = bex::_mmap_detail::g_unmappedCount.load();
  std::uint64_t newMappings() const { return bex::_mmap_detail::g_mappedCount.load() - mapped; }
  std::uint64_t newUnmappings() const { return bex::_mmap_detail::g_unmappedCount.load() - unmapped; }
};

TEST(MpmcQueue, TryPopOnAnEmptyQueueLeavesItsArgument) {
  number_queue<64, 2> queue;
  std::uint64_t out = 99;
  EXPECT_FALSE(queue.try_pop(out));
  EXPECT_EQ(out, 99u);

  queue.push_back(1);
  EXPECT_TRUE(queue.try_pop(out));
  EXPECT_EQ(out, 1u);
  out = 98;
  EXPECT_FALSE(queue.try_pop(out));
  EXPECT_EQ(out, 98u);
  EXPECT_TRUE(queue.empty());
}

TEST(MpmcQueue, FirstPushGivesOnlyLaneZeroABlock) {
  number_queue<1024, 2> queue;
  queue.push_back(7);
  EXPECT_EQ(queue.pushTicket(), 1u);
  EXPECT_EQ(queue.publishedCount(), 1u);
  ASSERT_NE(queue.headBlock(0), nullptr);
  EXPECT_EQ(queue.headBlock(0), queue.tailBlock(0));
  EXPECT_EQ(queue.headBlock(1), nullptr);
  EXPECT_EQ(queue.tailBlock(1), nullptr);
  EXPECT_EQ(queue.size(), 1u);
}

TEST(MpmcQueue, Ticket2048OpensTheSecondBlockOfLaneZero) {
  number_queue<1024, 2> queue;
  for (std::uint64_t i = 0; i < 2048; ++i) {
    queue.push_back(i);
  }
  for (std::uint64_t lane = 0; lane < 2; ++lane) {
    ASSERT_NE(queue.headBlock(lane), nullptr);
    EXPECT_EQ(queue.headBlock(lane), queue.tailBlock(lane));
  }
  queue.push_back(2048);
  EXPECT_NE(queue.tailBlock(0), queue.headBlock(0));
  EXPECT_EQ(queue.headBlock(0)->next, queue.tailBlock(0));
  EXPECT_EQ(queue.headBlock(1), queue.tailBlock(1));

  std::uint64_t out = 0;
  for (std::uint64_t i = 0; i <= 2048; ++i) {
    ASSERT_TRUE(queue.try_pop(out));
    ASSERT_EQ(out, i);
  }
}

template <typename Queue>
class MpmcQueueOrder : public ::testing::Test {};
using geometries = ::testing::Types<number_queue<64, 2>, number_queue<2, 8>, number_queue<1, 1>, number_queue<4, 4>,
                                    number_queue<8192, 8>>;
struct geometry_name {
  template <typename Queue>
  static std::string GetName(int) {
    return "S" + std::to_string(Queue::slots) + "L" + std::to_string(Queue::lanes);
  }
};
TYPED_TEST_SUITE(MpmcQueueOrder, geometries, geometry_name);

// Pushes and pops interleaved across many block and lane boundaries keep first-in first-out order.
TYPED_TEST(MpmcQueueOrder, OneThreadGetsElementsInPushOrder) {
  TypeParam queue;
  std::uint64_t next = 0;
  std::uint64_t expected = 0;
  std::uint64_t out = 0;
  for (int round = 0; round < 50; ++round) {
    for (int i = 0; i < 3 + round; ++i) {
      queue.push_back(next++);
    }
    for (int i = 0; i < 2 + round / 2; ++i) {
      ASSERT_TRUE(queue.try_pop(out));
      ASSERT_EQ(out, expected++);
    }
  }
  while (queue.try_pop(out)) {
    ASSERT_EQ(out, expected++);
  }
  EXPECT_EQ(expected, next);
}

TEST(MpmcQueue, UsedUpBlockBecomesTheSpareAndTheNextBoundaryTakesIt) {
  number_queue<4, 2> queue;
  std::uint64_t out = 0;
  for (std::uint64_t i = 0; i < 8; ++i) {
    queue.push_back(i);
  }
  const auto* first = queue.headBlock(0);
  for (std::uint64_t i = 0; i < 8; ++i) {
    ASSERT_TRUE(queue.try_pop(out));
  }
  // The last slot was read before the next block was linked: the lane has no block now.
  EXPECT_EQ(queue.headBlock(0), nullptr);
  EXPECT_EQ(queue.tailBlock(0), nullptr);
  EXPECT_EQ(queue.spareBlock(0), first);

  queue.push_back(8);  // ticket 8 opens lane 0's next block with the spare
  EXPECT_EQ(queue.spareBlock(0), nullptr);
  EXPECT_EQ(queue.headBlock(0), first);
  EXPECT_EQ(queue.tailBlock(0), first);
  ASSERT_TRUE(queue.try_pop(out));
  EXPECT_EQ(out, 8u);
}

TEST(MpmcQueue, BlockUsedUpWhileTheSpareIsTakenIsFreed) {
  const mapping_counts counts;
  {
    mapped_queue queue;
    record out{};
    for (std::uint64_t i = 0; i < 3 * 1024 * 2; ++i) {
      queue.push_back(record{{i}});
    }
    EXPECT_EQ(counts.newMappings(), 6u);  // three blocks in each lane
    for (std::uint64_t i = 0; i < 3 * 1024 * 2; ++i) {
      ASSERT_TRUE(queue.try_pop(out));
      ASSERT_EQ(out.words[0], i);
    }
    EXPECT_EQ(counts.newUnmappings(), 4u);  // each lane keeps its first block as the spare
    EXPECT_NE(queue.spareBlock(0), nullptr);
    EXPECT_NE(queue.spareBlock(1), nullptr);
  }
  EXPECT_EQ(counts.newUnmappings(), 6u);
}

TEST(MpmcQueue, ClearReleasesFreesAndStartsOverAtTicketZero) {
  tracked_element::reset(64);
  const mapping_counts counts;
  using queue_type = mpmc_queue<mpmc_queue_traits<tracked_element, 4, 2, false, true>>;
  queue_type queue;
  for (std::uint64_t id = 0; id < 21; ++id) {
    queue.push_back(tracked_element(id));
  }
  tracked_element out;
  for (int i = 0; i < 9; ++i) {
    ASSERT_TRUE(queue.try_pop(out));
  }
  out = tracked_element();
  queue.clear();
  EXPECT_TRUE(tracked_element::allReleased());
  EXPECT_FALSE(tracked_element::overReleased());
  EXPECT_EQ(queue.pushTicket(), 0u);
  EXPECT_EQ(queue.publishedCount(), 0u);
  EXPECT_EQ(queue.popTicket(), 0u);
  for (std::uint64_t lane = 0; lane < 2; ++lane) {
    EXPECT_EQ(queue.headBlock(lane), nullptr);
    EXPECT_EQ(queue.tailBlock(lane), nullptr);
    EXPECT_EQ(queue.spareBlock(lane), nullptr);
  }

  queue.push_back(tracked_element(30));
  EXPECT_EQ(queue.pushTicket(), 1u);
  ASSERT_NE(queue.headBlock(0), nullptr);
  EXPECT_EQ(queue.headBlock(1), nullptr);
  ASSERT_TRUE(queue.try_pop(out));
  EXPECT_EQ(out.id(), 30u);
  EXPECT_EQ(counts.newMappings(), 0u);  // small blocks come from the heap
}

TEST(MpmcQueue, ClearOfMappedBlocksUnmapsEveryOne) {
  const mapping_counts counts;
  mapped_queue queue;
  for (std::uint64_t i = 0; i < 3000; ++i) {
    queue.push_back(record{{i}});
  }
  record out{};
  for (int i = 0; i < 2100; ++i) {
    ASSERT_TRUE(queue.try_pop(out));
  }
  queue.clear();
  EXPECT_EQ(counts.newUnmappings(), counts.newMappings());
  EXPECT_EQ(mapped_queue::mappedBlockByteCount(), 69632u);  // 65664 bytes in whole 4 KiB pages
}

TEST(MpmcQueue, ClearOfANewQueueLeavesItAsConstructed) {
  number_queue<64, 4> queue;
  queue.clear();
  EXPECT_EQ(queue.pushTicket(), 0u);
  EXPECT_EQ(queue.popTicket(), 0u);
  for (std::uint64_t lane = 0; lane < 4; ++lane) {
    EXPECT_EQ(queue.headBlock(lane), nullptr);
    EXPECT_EQ(queue.spareBlock(lane), nullptr);
  }
}

TEST(MpmcQueue, DestructorReleasesEveryElementOnce) {
  tracked_element::reset(1000);
  {
    mpmc_queue<mpmc_queue_traits<tracked_element, 8, 4, false, true>> queue;
    for (std::uint64_t id = 0; id < 1000; ++id) {
      queue.push_back(tracked_element(id));
    }
    tracked_element out;
    for (int i = 0; i < 333; ++i) {
      ASSERT_TRUE(queue.try_pop(out));
      ASSERT_EQ(out.id(), static_cast<std::uint64_t>(i));
    }
  }
  EXPECT_TRUE(tracked_element::allReleased());
  EXPECT_FALSE(tracked_element::overReleased());
}

struct counted {
  static inline int released = 0;
  bex::atomic<unsigned long> _refs;
};
struct counting_release {
  static void release(counted*) noexcept { ++counted::released; }
};
using counted_pointer = bex::intrusive_pointer<counted, bex::intrusive_pointer_traits<counted, counting_release>>;

TEST(MpmcQueue, CountedPointersGainAndDropReferencesAsTheyMove) {
  counted::released = 0;
  counted a, b;
  mpmc_queue<mpmc_queue_traits<counted_pointer, 64, 2, false, true>> queue;

  counted_pointer pa(&a);
  queue.push_back(pa);
  EXPECT_EQ(a._refs.load(), 2u);

  counted_pointer pb(&b);
  queue.push_back_with_move(std::move(pb));
  EXPECT_EQ(pb.get(), nullptr);
  EXPECT_EQ(b._refs.load(), 1u);

  // Popping into a variable that holds another pointer drops that pointer's reference.
  counted_pointer out(&b);
  EXPECT_EQ(b._refs.load(), 2u);
  ASSERT_TRUE(queue.try_pop(out));
  EXPECT_EQ(out.get(), &a);
  EXPECT_EQ(a._refs.load(), 2u);
  EXPECT_EQ(b._refs.load(), 1u);

  ASSERT_TRUE(queue.try_pop(out));
  EXPECT_EQ(out.get(), &b);
  EXPECT_EQ(a._refs.load(), 1u);
  EXPECT_EQ(b._refs.load(), 1u);
  out.reset();
  pa.reset();
  EXPECT_EQ(counted::released, 2);
}

}  // namespace
