#include "toolkit/lockfree/spsc_queue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/toolkit/lockfree/tracked_element.h"
#include "toolkit/memory/mmap.h"

namespace {

using bex::lockfree::spsc_queue;
using bex::lockfree::spsc_queue_allocator;
using bex::lockfree::spsc_queue_constants;
using bex::lockfree::spsc_queue_traits;
using bex::lockfree::spsc_queue_value_traits;

// What a queue asked of its allocator.
struct slab_log {
  int allocations = 0;
  int deallocations = 0;
  std::vector<std::uint64_t> firstPositions;
};

// An allocator with state, as owners' file-backed allocators have: it records every request in the
// log it points to and takes the memory from the default allocator.
struct recording_allocator {
  slab_log* log = nullptr;

  template <typename Traits>
  void* allocate(std::uint64_t firstPosition) {
    ++log->allocations;
    log->firstPositions.push_back(firstPosition);
    return spsc_queue_allocator{}.allocate<Traits>(firstPosition);
  }
  template <typename Traits>
  void deallocate(void* slab) noexcept {
    ++log->deallocations;
    spsc_queue_allocator{}.deallocate<Traits>(slab);
  }
};

template <std::uint64_t Keep>
using small_traits = spsc_queue_traits<tracked_element, spsc_queue_constants<4, Keep, 65536, false>,
                                       spsc_queue_value_traits<tracked_element>, recording_allocator>;
template <std::uint64_t Keep>
using small_queue = spsc_queue<small_traits<Keep>>;

class SpscQueueTest : public ::testing::Test {
 protected:
  void SetUp() override { tracked_element::reset(4096); }
  void TearDown() override {
    EXPECT_TRUE(tracked_element::allReleased());
    EXPECT_FALSE(tracked_element::overReleased());
  }

  template <typename Queue>
  static void pushIds(Queue& queue, std::uint64_t first, std::uint64_t count) {
    for (std::uint64_t id = first; id < first + count; ++id) {
      queue.push_back(tracked_element(id));
    }
  }

  // The ids from the oldest element to the newest, read through an iterator.
  template <typename Queue>
  static std::vector<std::uint64_t> contents(Queue& queue) {
    std::vector<std::uint64_t> ids;
    for (typename Queue::iterator it(&queue); it != typename Queue::iterator(); ++it) {
      EXPECT_EQ(it->id(), it.position());  // every test pushes id = position
      ids.push_back(it->id());
    }
    return ids;
  }

  slab_log log;
};

TEST_F(SpscQueueTest, FirstPushOpensOneSlabAtPositionZero) {
  small_queue<1> queue(recording_allocator{&log});
  typename small_queue<1>::push_back_helper helper;
  queue._push_back_1(helper);

  EXPECT_EQ(helper.position, 0u);
  ASSERT_NE(helper.pSlab, nullptr);
  EXPECT_EQ(helper.pSlab->number, 0u);
  EXPECT_EQ(helper.pSlab->previous, nullptr);
  EXPECT_EQ(helper.pSlab->next, nullptr);
  EXPECT_EQ(log.allocations, 1);
  EXPECT_EQ(log.firstPositions, std::vector<std::uint64_t>{0});
  EXPECT_TRUE(queue.empty());  // reserved, not published
}

TEST_F(SpscQueueTest, PositionSlotsOpensSlabOneLinkedToTheFirst) {
  small_queue<1> queue(recording_allocator{&log});
  pushIds(queue, 0, 5);

  typename small_queue<1>::iterator it(&queue);
  auto* first = it.getSlab();
  for (int i = 0; i < 4; ++i) {
    ++it;
  }
  ASSERT_EQ(it.position(), 4u);
  auto* second = it.getSlab();
  EXPECT_NE(second, first);
  EXPECT_EQ(second->number, 1u);
  EXPECT_EQ(second->previous, first);
  EXPECT_EQ(first->next, second);
  EXPECT_EQ(log.firstPositions, (std::vector<std::uint64_t>{0, 4}));
  EXPECT_EQ(contents(queue), (std::vector<std::uint64_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(queue.size(), 5u);
}

TEST_F(SpscQueueTest, IteratorOnEmptyQueueIsTheEnd) {
  small_queue<1> queue(recording_allocator{&log});
  EXPECT_TRUE(typename small_queue<1>::iterator(&queue) == typename small_queue<1>::iterator());

  pushIds(queue, 0, 2);
  typename small_queue<1>::iterator it(&queue);
  queue._eraseUpto(it.getSlab(), 1);
  EXPECT_TRUE(typename small_queue<1>::iterator(&queue) == typename small_queue<1>::iterator());
}

TEST_F(SpscQueueTest, IteratorSeesElementsPushedAfterItWasMade) {
  small_queue<1> queue(recording_allocator{&log});
  pushIds(queue, 0, 1);
  typename small_queue<1>::iterator it(&queue);
  pushIds(queue, 1, 4);
  std::vector<std::uint64_t> ids;
  for (; it != typename small_queue<1>::iterator(); ++it) {
    ids.push_back(it->id());
  }
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{0, 1, 2, 3, 4}));
  queue.eraseUpto(4);
}

TEST_F(SpscQueueTest, EraseOfASlabsLastSlotKeepsItUntilTheNextErase) {
  small_queue<1> queue(recording_allocator{&log});
  pushIds(queue, 0, 6);
  typename small_queue<1>::iterator it(&queue);
  auto* first = it.getSlab();

  EXPECT_EQ(queue._eraseUpto(first, 3), 4u);
  EXPECT_EQ(first->released, 4u);
  EXPECT_EQ(queue.released(), 4u);
  EXPECT_EQ(queue.freeSlabCount(), 0u);
  for (std::uint64_t id = 0; id < 4; ++id) {
    EXPECT_EQ(tracked_element::live(id), 0);
  }

  // A released count that is a multiple of slots: the oldest element opens the next slab.
  typename small_queue<1>::iterator next(&queue);
  EXPECT_EQ(next.position(), 4u);
  EXPECT_NE(next.getSlab(), first);
  EXPECT_EQ(next->id(), 4u);

  EXPECT_EQ(queue._eraseUpto(next.getSlab(), 4), 1u);
  EXPECT_EQ(queue.freeSlabCount(), 1u);  // the first slab is now a spare
  EXPECT_EQ(next.getSlab()->previous, nullptr);
  EXPECT_EQ(contents(queue), std::vector<std::uint64_t>{5});
}

TEST_F(SpscQueueTest, KeepOneSpareIsReusedAndAFurtherOneFreed) {
  small_queue<1> queue(recording_allocator{&log});
  pushIds(queue, 0, 9);  // slabs 0, 1, 2
  EXPECT_EQ(log.allocations, 3);

  typename small_queue<1>::iterator it(&queue);
  for (int i = 0; i < 8; ++i) {
    ++it;
  }
  ASSERT_EQ(it.position(), 8u);
  EXPECT_EQ(queue._eraseUpto(it.getSlab(), 8), 9u);
  EXPECT_EQ(queue.freeSlabCount(), 1u);  // slab 0 kept
  EXPECT_EQ(log.deallocations, 1);       // slab 1 freed: the stack already held one

  pushIds(queue, 9, 7);  // position 12 opens slab 3 from the spare
  EXPECT_EQ(queue.freeSlabCount(), 0u);
  EXPECT_EQ(log.allocations, 3);
  pushIds(queue, 16, 1);  // position 16 needs a new one
  EXPECT_EQ(log.allocations, 4);
  EXPECT_EQ(log.firstPositions.back(), 16u);
  EXPECT_EQ(contents(queue), (std::vector<std::uint64_t>{9, 10, 11, 12, 13, 14, 15, 16}));
}

TEST_F(SpscQueueTest, GetFreeSlabHandsOutTheSpareOnce) {
  small_queue<1> queue(recording_allocator{&log});
  EXPECT_EQ(queue._getFreeSlab(), nullptr);
  pushIds(queue, 0, 5);
  queue.eraseUpto(4);  // slab 0 becomes the spare
  ASSERT_EQ(queue.freeSlabCount(), 1u);

  auto* spare = queue._getFreeSlab();
  ASSERT_NE(spare, nullptr);
  EXPECT_EQ(queue.freeSlabCount(), 0u);
  EXPECT_EQ(queue._getFreeSlab(), nullptr);
  queue.allocator().deallocate<small_traits<1>>(spare);  // the caller owns it now
}

TEST_F(SpscQueueTest, KeepZeroGivesEveryEmptiedSlabBack) {
  small_queue<0> queue(recording_allocator{&log});
  pushIds(queue, 0, 9);
  EXPECT_EQ(queue.eraseUpto(7), 8u);
  EXPECT_EQ(log.deallocations, 1);  // slab 0; slab 1 is the consumer slab, fully released
  EXPECT_EQ(queue.eraseUpto(8), 1u);
  EXPECT_EQ(log.deallocations, 2);
  EXPECT_EQ(queue.freeSlabCount(), 0u);
  EXPECT_TRUE(queue.empty());
}

TEST_F(SpscQueueTest, EraseBelowTheSlabsReleasedCountReleasesNothing) {
  small_queue<1> queue(recording_allocator{&log});
  pushIds(queue, 0, 7);
  typename small_queue<1>::iterator it(&queue);
  for (int i = 0; i < 5; ++i) {
    ++it;
  }
  auto* second = it.getSlab();
  ASSERT_EQ(it.position(), 5u);
  EXPECT_EQ(queue._eraseUpto(second, 5), 6u);

  // Position 4 lies below slab 1's released count (2): nothing more to release there.
  EXPECT_EQ(queue._eraseUpto(second, 4), 0u);
  EXPECT_EQ(queue.released(), 6u);
  EXPECT_EQ(contents(queue), std::vector<std::uint64_t>{6});
}

TEST_F(SpscQueueTest, EraseUptoReleasesThroughThePositionAndNoFurther) {
  struct erase_case {
    std::uint64_t position;
    std::uint64_t expected;
  };
  // Against 10 pushed and 3 already released, applied in order.
  const erase_case cases[] = {
      {10, 0},  // never pushed
      {99, 0},  // never pushed
      {1, 0},   // already released
      {2, 0},   // the last released
      {5, 3},   // 3, 4, 5: crosses into slab 1
      {5, 0},   // again
      {9, 4},   // 6 .. 9: through slab 2
  };
  small_queue<1> queue(recording_allocator{&log});
  pushIds(queue, 0, 10);
  ASSERT_EQ(queue.eraseUpto(2), 3u);
  for (const erase_case& c : cases) {
    SCOPED_TRACE(c.position);
    const std::uint64_t before = queue.released();
    EXPECT_EQ(queue.eraseUpto(c.position), c.expected);
    EXPECT_EQ(queue.released(), before + c.expected);
  }
  EXPECT_TRUE(queue.empty());
}

TEST_F(SpscQueueTest, ReservedElementIsSeenOnlyOncePublished) {
  small_queue<1> queue(recording_allocator{&log});
  const std::uint64_t position = queue.reserve_push_back_with_args(0u);
  EXPECT_EQ(position, 0u);
  EXPECT_EQ(queue.pushed(), 0u);
  EXPECT_TRUE(typename small_queue<1>::iterator(&queue) == typename small_queue<1>::iterator());
  EXPECT_EQ(tracked_element::live(0), 1);

  queue.publish(position);
  EXPECT_EQ(contents(queue), std::vector<std::uint64_t>{0});
  EXPECT_EQ(queue.reserve_push_back_with_args(1u), 1u);
  queue.publish(1);
  EXPECT_EQ(contents(queue), (std::vector<std::uint64_t>{0, 1}));
}

TEST_F(SpscQueueTest, ClearReleasesEachElementOnceAndKeepsSpares) {
  small_queue<1> queue(recording_allocator{&log});
  pushIds(queue, 0, 9);
  queue.eraseUpto(1);
  queue.clear();
  EXPECT_TRUE(tracked_element::allReleased());
  EXPECT_EQ(queue.pushed(), 9u);
  EXPECT_EQ(queue.released(), 9u);
  EXPECT_EQ(queue.freeSlabCount(), 1u);
  EXPECT_EQ(log.deallocations, 2);
}

TEST_F(SpscQueueTest, ClearWithFreeSparesGivesBackEverySlab) {
  small_queue<1> queue(recording_allocator{&log});
  pushIds(queue, 0, 9);
  queue.eraseUpto(5);  // slab 0 becomes the spare
  ASSERT_EQ(queue.freeSlabCount(), 1u);
  queue.clear(true);
  EXPECT_EQ(queue.freeSlabCount(), 0u);
  EXPECT_EQ(log.deallocations, log.allocations);
}

// After a clear the counters stay where they were; the chain restarts in the middle of a slab and
// positions must still match slots.
TEST_F(SpscQueueTest, PushesAfterClearContinueAtTheSamePosition) {
  small_queue<1> queue(recording_allocator{&log});
  pushIds(queue, 0, 6);
  queue.clear();
  pushIds(queue, 6, 5);  // 6, 7 in the restarted slab 1; 8 .. 10 in slab 2
  EXPECT_EQ(queue.size(), 5u);
  EXPECT_EQ(contents(queue), (std::vector<std::uint64_t>{6, 7, 8, 9, 10}));
  EXPECT_EQ(queue.eraseUpto(7), 2u);
  EXPECT_EQ(contents(queue), (std::vector<std::uint64_t>{8, 9, 10}));
  typename small_queue<1>::iterator it(&queue);
  EXPECT_EQ(it.getSlab()->number, 2u);
}

TEST_F(SpscQueueTest, DestructorReleasesEveryElementAndSlabOnce) {
  {
    small_queue<2> queue(recording_allocator{&log});
    pushIds(queue, 0, 23);
    queue.eraseUpto(10);
    typename small_queue<2>::iterator it(&queue);
    queue._eraseUpto(it.getSlab(), 11);
  }
  EXPECT_EQ(log.deallocations, log.allocations);
}

// A head id policy that follows the head element, as owners' policies may.
struct head_tracking_traits {
  using id_type = unsigned long;
  using storage_type = bex::atomic<unsigned long>;
  static constexpr bool flag = false;
  static void storeHeadId(storage_type& headId, const tracked_element& head) noexcept { headId.store(head.id()); }
};

TEST_F(SpscQueueTest, EraseUptoStoresTheNewHeadThroughTheHeadIdPolicy) {
  using traits = spsc_queue_traits<tracked_element, spsc_queue_constants<4, 0, 65536, false>,
                                   spsc_queue_value_traits<tracked_element, head_tracking_traits>>;
  spsc_queue<traits> queue;
  pushIds(queue, 0, 6);
  queue.headId().store(77);
  queue.eraseUpto(2);
  EXPECT_EQ(queue.headId().load(), 3u);
  queue.eraseUpto(5);  // empty now: the head id stays
  EXPECT_EQ(queue.headId().load(), 3u);
}

TEST_F(SpscQueueTest, NonAtomicImplementationKeepsTheSameCounts) {
  using traits = spsc_queue_traits<tracked_element, spsc_queue_constants<4, 1, 65536, false>,
                                   spsc_queue_value_traits<tracked_element>, spsc_queue_allocator,
                                   bex::lockfree::spsc_queue_non_atomic_impl>;
  spsc_queue<traits> queue;
  pushIds(queue, 0, 10);
  EXPECT_EQ(queue.eraseUpto(6), 7u);
  EXPECT_EQ(queue.released(), 7u);
  EXPECT_EQ(contents(queue), (std::vector<std::uint64_t>{7, 8, 9}));
}

TEST(SpscQueueGeometry, SlabSizesAndSource) {
  using heap = spsc_queue_traits<std::uint64_t, spsc_queue_constants<1024, 1, 65536, false>>;
  using large = spsc_queue_traits<std::uint64_t, spsc_queue_constants<65536, 1, 65536, false>>;
  struct record {
    char bytes[192];
  };
  using records = spsc_queue_traits<record, bex::lockfree::spsc_queue_mmap_constants<1024, 1, 65536>>;
  EXPECT_EQ(heap::slab_exact_byte_count, 128u + 1024u * 8u);
  EXPECT_FALSE(heap::mapped);
  EXPECT_TRUE(large::mapped);
  EXPECT_EQ(records::slab_exact_byte_count, 128u + 1024u * 192u);
  EXPECT_EQ(records::slab_byte_count(), 200704u);  // 196736 in whole 4 KiB pages
  EXPECT_TRUE(records::mapped);
}

TEST(SpscQueueGeometry, MappedSlabsAreMappedAndUnmapped) {
  using traits = spsc_queue_traits<std::uint64_t, spsc_queue_constants<16384, 1, 65536, false>>;
  const std::uint64_t mappedBefore = bex::_mmap_detail::g_mappedCount.load();
  const std::uint64_t unmappedBefore = bex::_mmap_detail::g_unmappedCount.load();
  {
    spsc_queue<traits> queue;
    for (std::uint64_t i = 0; i < 16385; ++i) {
      queue.push_back(i);
    }
    EXPECT_EQ(bex::_mmap_detail::g_mappedCount.load() - mappedBefore, 2u);
    EXPECT_EQ(queue.eraseUpto(16384), 16385u);
  }
  EXPECT_EQ(bex::_mmap_detail::g_unmappedCount.load() - unmappedBefore, 2u);
}

}  // namespace
