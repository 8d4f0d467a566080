#include "toolkit/lockfree/mpsc_queue.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <new>
#include <vector>

#include "tests/toolkit/lockfree/counted_element.h"
#include "tests/toolkit/lockfree/tracked_element.h"
#include "toolkit/memory/allocate.h"
#include "toolkit/memory/mmap.h"

namespace {

using bex::lockfree::mpsc_queue;
using bex::lockfree::mpsc_queue_intrusive_traits;
using bex::lockfree::mpsc_queue_traits;
using bex::lockfree::mpsc_sequence_word;
using bex::lockfree::testing::counted_pointer;
using bex::lockfree::testing::counting_release_policy;
using bex::lockfree::testing::makeCounted;

// Ids of released elements, in the order they were released.
std::vector<std::uint64_t>& releasedIds() {
  static std::vector<std::uint64_t> ids;
  return ids;
}

struct logged {
  explicit logged(std::uint64_t id) noexcept : _id(id) {}
  logged(const logged&) = delete;
  ~logged() { releasedIds().push_back(_id); }
  std::uint64_t _id;
};

// Four slots per block, so that a few pushes cross block boundaries.
using logged_queue = mpsc_queue<mpsc_queue_traits<logged, 4>>;

std::vector<std::uint64_t> range(std::uint64_t first, std::uint64_t end) {
  std::vector<std::uint64_t> ids;
  for (std::uint64_t id = first; id < end; ++id) {
    ids.push_back(id);
  }
  return ids;
}

void pushRange(logged_queue& queue, std::uint64_t first, std::uint64_t end) {
  for (std::uint64_t id = first; id < end; ++id) {
    EXPECT_EQ(queue.push_back_with_args(id), id);
  }
}

// Processes at most `count` elements in one batch and returns their ids.
std::vector<std::uint64_t> consume(logged_queue& queue, std::uint64_t count = ~std::uint64_t(0)) {
  std::vector<std::uint64_t> ids;
  logged_queue::processing_transaction batch(queue);
  while (batch.valid() && ids.size() < count) {
    ids.push_back(batch.current()._id);
    batch.advance();
  }
  return ids;
}

class MpscQueueTest : public ::testing::Test {
 protected:
  void SetUp() override { releasedIds().clear(); }
};

TEST_F(MpscQueueTest, FirstPushCreatesTheOnlyBlock) {
  logged_queue queue;
  EXPECT_EQ(queue.head(), nullptr);
  EXPECT_EQ(queue.push_back_with_args(7u), 0u);
  logged_queue::slab* block = queue.head();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(queue.tail(), block);
  EXPECT_EQ(block->_index, 0u);
  EXPECT_EQ(block->_prev, nullptr);
  EXPECT_EQ(block->next(), nullptr);
  EXPECT_EQ(block->_releasedCount, 0u);
  EXPECT_EQ(block->_queue, &queue);
  EXPECT_EQ(queue.nextPosition(), 1u);
  // The consumer counts published elements when it looks.
  EXPECT_EQ(queue.pushedCount(), 0u);
  EXPECT_FALSE(queue.empty());
  EXPECT_EQ(queue.pushedCount(), 1u);
}

TEST_F(MpscQueueTest, PushOpeningABlockLinksItAfterTheTail) {
  logged_queue queue;
  pushRange(queue, 0, 5);
  logged_queue::slab* first = queue.head();
  logged_queue::slab* second = queue.tail();
  ASSERT_NE(first, second);
  EXPECT_EQ(first->next(), second);
  EXPECT_EQ(second->_prev, first);
  EXPECT_EQ(second->_index, 1u);
  EXPECT_EQ(second->next(), nullptr);
  EXPECT_EQ(queue.nextPosition(), 5u);
  EXPECT_FALSE(queue.empty());
  EXPECT_EQ(queue.pushedCount(), 5u);
}

TEST_F(MpscQueueTest, BatchReleasesExactlyWhatItProcessedInOrder) {
  logged_queue queue;
  pushRange(queue, 0, 10);
  EXPECT_EQ(consume(queue, 3), range(0, 3));
  EXPECT_EQ(releasedIds(), range(0, 3));
  EXPECT_EQ(queue.consumedCount(), 3u);
  EXPECT_EQ(consume(queue), range(3, 10));
  EXPECT_EQ(releasedIds(), range(0, 10));
  EXPECT_TRUE(queue.empty());
}

TEST_F(MpscQueueTest, BatchTakesOnlyWhatWasPublishedWhenItOpened) {
  logged_queue queue;
  pushRange(queue, 0, 2);
  std::vector<std::uint64_t> ids;
  {
    logged_queue::processing_transaction batch(queue);
    pushRange(queue, 2, 4);
    while (batch.valid()) {
      ids.push_back(batch.current()._id);
      batch.advance();
    }
  }
  EXPECT_EQ(ids, range(0, 2));
  EXPECT_EQ(consume(queue), range(2, 4));
}

TEST_F(MpscQueueTest, EmptyQueueHasNothingToProcessReleaseOrFree) {
  const std::uint64_t mapped = bex::_mmap_detail::g_mappedCount.load();
  {
    logged_queue queue;
    EXPECT_TRUE(consume(queue).empty());
    queue.clear();
    EXPECT_EQ(queue.head(), nullptr);
    EXPECT_EQ(queue.consumedCount(), 0u);

    pushRange(queue, 0, 3);
    consume(queue);
    const std::vector<std::uint64_t> released = releasedIds();
    EXPECT_TRUE(consume(queue).empty());
    EXPECT_EQ(releasedIds(), released);
  }
  EXPECT_EQ(releasedIds(), range(0, 3));
  EXPECT_EQ(bex::_mmap_detail::g_mappedCount.load(), mapped);
}

TEST_F(MpscQueueTest, FinishedBlockStaysHeadUntilTheNextRelease) {
  logged_queue queue;
  pushRange(queue, 0, 6);
  logged_queue::slab* first = queue.head();
  EXPECT_EQ(consume(queue, 4), range(0, 4));
  EXPECT_EQ(queue.head(), first);
  EXPECT_EQ(first->_releasedCount, 4u);
  EXPECT_EQ(queue.freeSlabCount(), 0u);

  EXPECT_EQ(consume(queue, 1), std::vector<std::uint64_t>{4});
  EXPECT_EQ(queue.head(), queue.tail());
  EXPECT_EQ(queue.head()->_index, 1u);
  EXPECT_EQ(queue.freeSlabCount(), 1u);
}

TEST_F(MpscQueueTest, FinishedLastBlockEndsTheBatchUntilTheNextBlockExists) {
  logged_queue queue;
  pushRange(queue, 0, 4);
  EXPECT_EQ(consume(queue), range(0, 4));
  EXPECT_TRUE(consume(queue).empty());
  pushRange(queue, 4, 5);
  EXPECT_EQ(consume(queue), std::vector<std::uint64_t>{4});
}

TEST_F(MpscQueueTest, OneRetiredBlockIsKeptAndReusedAndFurtherOnesAreFreed) {
  logged_queue queue;
  pushRange(queue, 0, 12);
  logged_queue::slab* first = queue.head();
  consume(queue, 8);  // block 0 retired, block 1 finished
  EXPECT_EQ(queue.freeSlabCount(), 1u);
  consume(queue, 1);  // block 1 retired while a spare is kept: freed
  EXPECT_EQ(queue.freeSlabCount(), 1u);

  pushRange(queue, 12, 13);  // opens block 3
  EXPECT_EQ(queue.freeSlabCount(), 0u);
  EXPECT_EQ(queue.tail(), first);
  EXPECT_EQ(first->_index, 3u);
  EXPECT_EQ(first->_releasedCount, 0u);

  // Slot 1 of the reused block still carries position 1's sequence: not taken for position 13.
  logged_queue::push_back_helper helper;
  queue._push_back_1(helper);
  EXPECT_EQ(consume(queue), range(9, 13));
  ::new (logged_queue::storage(helper)) logged(13);
  queue.publish(helper);
  EXPECT_EQ(consume(queue), std::vector<std::uint64_t>{13});
}

TEST_F(MpscQueueTest, ReservedButUnpublishedPositionEndsTheBatch) {
  logged_queue queue;
  pushRange(queue, 0, 4);
  logged_queue::push_back_helper helper;
  queue._push_back_1(helper);  // opens block 1, not yet published
  EXPECT_EQ(helper._position, 4u);
  EXPECT_EQ(helper._slab, queue.tail());
  EXPECT_EQ(consume(queue), range(0, 4));

  ::new (logged_queue::storage(helper)) logged(4);
  queue.publish(helper);
  EXPECT_EQ(consume(queue), std::vector<std::uint64_t>{4});
}

TEST_F(MpscQueueTest, ClearReleasesEverythingPublishedFreesTheSpareAndLeavesTheQueueUsable) {
  logged_queue queue;
  pushRange(queue, 0, 10);
  consume(queue, 5);
  ASSERT_EQ(queue.freeSlabCount(), 1u);

  queue.clear();
  EXPECT_EQ(releasedIds(), range(0, 10));
  EXPECT_EQ(queue.consumedCount(), 10u);
  EXPECT_EQ(queue.freeSlabCount(), 0u);
  EXPECT_EQ(queue.head(), queue.tail());
  EXPECT_EQ(queue.head()->_index, 2u);

  pushRange(queue, 10, 14);
  EXPECT_EQ(consume(queue), range(10, 14));
  // Retired blocks are kept as a spare again once the clear is over.
  EXPECT_EQ(queue.freeSlabCount(), 1u);
}

TEST_F(MpscQueueTest, ClearWithAPushInFlightReleasesNothingButFreesTheSpare) {
  logged_queue queue;
  pushRange(queue, 0, 6);
  consume(queue, 5);
  ASSERT_EQ(queue.freeSlabCount(), 1u);
  logged_queue::push_back_helper helper;
  queue._push_back_1(helper);

  queue.clear();
  EXPECT_EQ(releasedIds(), range(0, 5));
  EXPECT_EQ(queue.freeSlabCount(), 0u);

  ::new (logged_queue::storage(helper)) logged(6);
  queue.publish(helper);
  EXPECT_EQ(consume(queue), range(5, 7));
}

TEST_F(MpscQueueTest, EraseUptoIgnoresPositionsNotPublishedOrNotInTheNamedBlock) {
  logged_queue queue;
  pushRange(queue, 0, 6);
  queue._eraseUpto(6, 1);  // not pushed
  queue._eraseUpto(5, 0);  // position 5 lies in block 1
  EXPECT_TRUE(releasedIds().empty());
  queue._eraseUpto(5, 1);
  EXPECT_EQ(releasedIds(), range(0, 6));
  queue._eraseUpto(2, 0);  // already released
  EXPECT_EQ(releasedIds(), range(0, 6));
}

TEST_F(MpscQueueTest, IteratorWalksPublishedElementsAndEraseUptoReleasesThem) {
  logged_queue queue;
  pushRange(queue, 0, 7);
  consume(queue, 2);
  std::vector<std::uint64_t> ids;
  logged_queue::iterator last;
  for (logged_queue::iterator it(&queue); it != logged_queue::iterator(); ++it) {
    ids.push_back(it->_id);
    EXPECT_EQ(it.position(), it->_id);
    last = it;
  }
  EXPECT_EQ(ids, range(2, 7));
  EXPECT_EQ(releasedIds(), range(0, 2));
  queue._eraseUpto(last.position(), last.block()->_index);
  EXPECT_EQ(releasedIds(), range(0, 7));
  EXPECT_EQ(logged_queue::iterator(&queue), logged_queue::iterator());
}

TEST_F(MpscQueueTest, DestructorReleasesEachRemainingElementOnceInPositionOrder) {
  {
    logged_queue queue;
    pushRange(queue, 0, 11);
    consume(queue, 5);  // leaves a spare and a partly released head
  }
  EXPECT_EQ(releasedIds(), range(0, 11));
}

TEST_F(MpscQueueTest, ClearSlabListReleasesTheRestAndKeepsTheSpare) {
  logged_queue queue;
  pushRange(queue, 0, 11);
  consume(queue, 5);
  queue._clearSlabList();
  EXPECT_EQ(releasedIds(), range(0, 11));
  EXPECT_EQ(queue.consumedCount(), 11u);
  EXPECT_EQ(queue.head(), nullptr);
  EXPECT_EQ(queue.tail(), nullptr);
  EXPECT_EQ(queue.freeSlabCount(), 1u);
}

TEST(MpscQueueElementTest, EveryValueCopyIsReleasedExactlyOnce) {
  tracked_element::reset(100);
  {
    mpsc_queue<mpsc_queue_traits<tracked_element, 8>> queue;
    for (std::uint64_t id = 0; id < 100; ++id) {
      const tracked_element element(id);
      queue.push_back_with_args(element);
    }
    decltype(queue)::processing_transaction batch(queue);
    for (int i = 0; i < 37; ++i) {
      batch.advance();
    }
  }
  EXPECT_TRUE(tracked_element::allReleased());
  EXPECT_FALSE(tracked_element::overReleased());
}

TEST(MpscQueueElementTest, PushedReferenceCountsOnceAndIsDroppedOnRelease) {
  const std::uint64_t releasedBefore = counting_release_policy::s_releasedCount.load();
  counted_pointer object = makeCounted(1);
  {
    mpsc_queue<mpsc_queue_traits<counted_pointer, 64>> queue;
    queue.push_back_with_args(object);
    queue.push_back_with_args(counted_pointer());
    queue.push_back_with_args(object);
    EXPECT_EQ(object->_refs.load(), 3u);
    {
      decltype(queue)::processing_transaction batch(queue);
      EXPECT_EQ(batch.current(), object);
      batch.advance();
      EXPECT_EQ(batch.current(), nullptr);
      batch.advance();
    }
    EXPECT_EQ(object->_refs.load(), 2u);
  }
  EXPECT_EQ(object->_refs.load(), 1u);
  object.reset();
  EXPECT_EQ(counting_release_policy::s_releasedCount.load(), releasedBefore + 1);
}

// The page-rounded block sizes and memory kinds of the queues the server declares.
TEST(MpscQueueGeometryTest, BlockSizesAndMemoryKinds) {
  namespace memory = bex::lockfree::mpsc_queue_memory;
  struct row {
    std::uint64_t slots;
    std::uint64_t slotBytes;
    std::uint64_t needed;
    std::uint64_t rounded;
    bool mapped;
  };
  const row rows[] = {
      {1024, 24, 24640, 28672, false}, {4096, 24, 98368, 102400, true}, {128, 24, 3136, 4096, false},
      {1024, 40, 41024, 45056, false}, {4096, 16, 65600, 69632, true},  {512, 128, 65600, 69632, true},
      {64, 128, 8256, 12288, false},
  };
  for (const row& r : rows) {
    const std::uint64_t needed = 64 + r.slots * r.slotBytes;
    EXPECT_EQ(needed, r.needed);
    EXPECT_EQ(memory::roundedByteCount(needed), r.rounded) << r.slots << " x " << r.slotBytes;
    EXPECT_EQ(memory::isMapped(needed), r.mapped) << r.slots << " x " << r.slotBytes;
  }
  struct sixteen_bytes {
    std::uint64_t a, b;
  };
  EXPECT_EQ((mpsc_queue_traits<sixteen_bytes, 1024>::slabByteCount()), 24640u);
  EXPECT_EQ((mpsc_queue_traits<unsigned long, 4096>::slabByteCount()), 65600u);
}

TEST(MpscQueueGeometryTest, SmallBlocksComeFromTheHeapAlignedAndLargeOnesAreMapped) {
  const std::uint64_t mapped = bex::_mmap_detail::g_mappedCount.load();
  const std::uint64_t unmapped = bex::_mmap_detail::g_unmappedCount.load();
  {
    mpsc_queue<mpsc_queue_traits<unsigned long, 1024>> heapQueue;
    heapQueue.push_back_with_args(1ul);
    const auto address = reinterpret_cast<std::uintptr_t>(heapQueue.head());
    EXPECT_EQ(address % 128, 0u);
    const auto raw = reinterpret_cast<std::uintptr_t>(bex::memory::aligned::rawAddress(heapQueue.head()));
    EXPECT_LT(raw, address);
    EXPECT_EQ(bex::_mmap_detail::g_mappedCount.load(), mapped);

    mpsc_queue<mpsc_queue_traits<unsigned long, 4096>> mappedQueue;
    mappedQueue.push_back_with_args(1ul);
    EXPECT_EQ(bex::_mmap_detail::g_mappedCount.load(), mapped + 1);
  }
  EXPECT_EQ(bex::_mmap_detail::g_unmappedCount.load(), unmapped + 1);
}

// An intrusive element as the server's processing updates are: its own sequence word first, a second
// copy in a later member, whole 64-byte lines.
struct alignas(64) two_copy_update {
  explicit two_copy_update(std::uint64_t id) noexcept : _id(id) {}
  ~two_copy_update() { releasedIds().push_back(_id); }

  std::array<mpsc_sequence_word*, 1> sequenceCopies() noexcept { return {&_sequenceCopy}; }

  mpsc_sequence_word _sequence;
  std::uint64_t _id;
  char _payload[96];
  mpsc_sequence_word _sequenceCopy;
};

using intrusive_traits = mpsc_queue_intrusive_traits<two_copy_update, 64>;
using intrusive_queue = mpsc_queue<intrusive_traits>;

TEST_F(MpscQueueTest, IntrusiveSlotIsTheElementAndEveryCopyMustBePublished) {
  static_assert(sizeof(intrusive_traits::slot_type) == 128);
  two_copy_update element(1);
  EXPECT_FALSE(intrusive_traits::isPublished(element, 8));
  element._sequence.publish(8);
  EXPECT_FALSE(intrusive_traits::isPublished(element, 8));
  element._sequenceCopy.publish(8);
  EXPECT_TRUE(intrusive_traits::isPublished(element, 8));
  intrusive_traits::publish(element, 9);
  EXPECT_EQ(element._sequence.load(), 9u);
  EXPECT_EQ(element._sequenceCopy.load(), 9u);
}

TEST_F(MpscQueueTest, IntrusiveQueuePublishesReadsAndReleasesInPlace) {
  {
    intrusive_queue queue;
    for (std::uint64_t id = 0; id < 100; ++id) {
      intrusive_queue::push_back_helper helper;
      queue._push_back_1(helper);
      auto* element = ::new (intrusive_queue::storage(helper)) two_copy_update(id);
      queue.publish(helper);
      EXPECT_EQ(element->_sequence.load(), id + 1);
      EXPECT_EQ(element->_sequenceCopy.load(), id + 1);
    }
    std::vector<std::uint64_t> ids;
    intrusive_queue::processing_transaction batch(queue);
    for (int i = 0; i < 70; ++i) {
      ids.push_back(batch.current()._id);
      batch.advance();
    }
    EXPECT_EQ(ids, range(0, 70));
  }
  EXPECT_EQ(releasedIds(), range(0, 100));
}

}  // namespace
