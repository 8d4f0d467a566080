#include "toolkit/lockfree/mpsc_ring_buffer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/toolkit/lockfree/tracked_element.h"
#include "toolkit/memory/mmap.h"

namespace {

using bex::lockfree::mpsc_ring_buffer;
using bex::lockfree::mpsc_ring_buffer_constants;
using bex::lockfree::mpsc_ring_buffer_traits;

template <typename T, std::uint64_t Capacity>
using ring = mpsc_ring_buffer<mpsc_ring_buffer_traits<T, mpsc_ring_buffer_constants<Capacity>>>;

// An element of a whole number of 64-byte lines, as the events for modules are.
struct alignas(64) event {
  char bytes[192];
};

using word_traits = mpsc_ring_buffer_traits<unsigned long, mpsc_ring_buffer_constants<4096>>;
using event_traits = mpsc_ring_buffer_traits<event, mpsc_ring_buffer_constants<65536>>;

TEST(MpscRingBufferGeometryTest, SlotsAndMappingSizes) {
  EXPECT_EQ(sizeof(word_traits::slot_type), 16u);
  EXPECT_EQ(sizeof(event_traits::slot_type), 256u);
  EXPECT_EQ(offsetof(event_traits::slot_type, _element), 64u);
  EXPECT_EQ(word_traits::mappingByteCount(), 73728u);
  EXPECT_EQ(event_traits::mappingByteCount(), 16785408u);
}

TEST(MpscRingBufferTest, InitMapsOnceAndKeepsTheFirstName) {
  const std::uint64_t mapped = bex::_mmap_detail::g_mappedCount.load();
  const std::uint64_t mappedBytes = bex::_mmap_detail::g_mappedByteCount.load();
  const std::uint64_t unmapped = bex::_mmap_detail::g_unmappedCount.load();
  {
    ring<unsigned long, 4096> queue;
    EXPECT_FALSE(queue.isSetUp());
    queue.init(zarn::zarn_string("message queue dirty queue"));
    queue.init(zarn::zarn_string("second"));
    EXPECT_TRUE(queue.isSetUp());
    EXPECT_EQ(queue.name(), zarn::zarn_string("message queue dirty queue"));
    EXPECT_EQ(bex::_mmap_detail::g_mappedCount.load(), mapped + 1);
    EXPECT_EQ(bex::_mmap_detail::g_mappedByteCount.load(), mappedBytes + 73728);
  }
  EXPECT_EQ(bex::_mmap_detail::g_unmappedCount.load(), unmapped + 1);
}

TEST(MpscRingBufferTest, RingNeverSetUpUnmapsNothing) {
  const std::uint64_t unmapped = bex::_mmap_detail::g_unmappedCount.load();
  { ring<unsigned long, 4096> queue; }
  EXPECT_EQ(bex::_mmap_detail::g_unmappedCount.load(), unmapped);
}

TEST(MpscRingBufferTest, FullRoundOfClaimsNeedsNoRoom) {
  ring<unsigned long, 4096> queue;
  queue.init(zarn::zarn_string("ring"));
  for (std::uint64_t expected = 0; expected < 4096; ++expected) {
    ASSERT_EQ(queue.reserve_push(), expected);
  }
}

TEST(MpscRingBufferTest, ConsumerTakesPublishedElementsInPositionOrder) {
  ring<unsigned long, 8> queue;
  queue.init(zarn::zarn_string("ring"));
  ring<unsigned long, 8>::process_consumer consumer(queue);
  EXPECT_EQ(consumer.current(), nullptr);

  const std::uint64_t first = queue.reserve_push();
  const std::uint64_t second = queue.reserve_push();
  queue.publish(second, 200ul);
  EXPECT_EQ(consumer.current(), nullptr);  // position 0 claimed, not yet published
  queue.publish(first, 100ul);

  std::vector<unsigned long> seen;
  EXPECT_EQ(consumer.drain([&](unsigned long value) { seen.push_back(value); }), 2u);
  EXPECT_EQ(seen, (std::vector<unsigned long>{100, 200}));
  EXPECT_EQ(consumer.nextPosition(), 2u);
}

TEST(MpscRingBufferTest, PreviousRoundsSequenceIsNotReady) {
  ring<unsigned long, 8> queue;
  queue.init(zarn::zarn_string("ring"));
  ring<unsigned long, 8>::process_consumer consumer(queue);
  for (unsigned long value = 0; value < 8; ++value) {
    queue.push(value);
  }
  EXPECT_EQ(consumer.drain([](unsigned long) {}), 8u);
  // Slot 0 still carries position 0's sequence; position 8 has not been published.
  EXPECT_EQ(consumer.current(), nullptr);
  EXPECT_EQ(queue.push(8ul), 8u);
  ASSERT_NE(consumer.current(), nullptr);
  EXPECT_EQ(*consumer.current(), 8u);
}

TEST(MpscRingBufferTest, ResetEmptiesTheRingForTheNextInit) {
  ring<unsigned long, 8> queue;
  queue.init(zarn::zarn_string("ring"));
  queue.push(1ul);
  queue.push(2ul);
  queue.reset();
  EXPECT_FALSE(queue.isSetUp());
  queue.init(zarn::zarn_string("ring"));
  ring<unsigned long, 8>::process_consumer consumer(queue);
  EXPECT_EQ(consumer.current(), nullptr);
  EXPECT_EQ(queue.push(3ul), 0u);
  EXPECT_EQ(*consumer.current(), 3u);
}

TEST(MpscRingBufferTest, ConsumerNamesItself) {
  ring<unsigned long, 8> queue;
  queue.init(zarn::zarn_string("ring"));
  ring<unsigned long, 8>::process_consumer consumer(queue);
  EXPECT_EQ(consumer.consumerName(), zarn::zarn_string("unknown"));
  EXPECT_EQ(consumer.consumerThreadId(), 0u);
  consumer.identify(zarn::zarn_string("event thread"), 1234);
  EXPECT_EQ(consumer.consumerName(), zarn::zarn_string("event thread"));
  EXPECT_EQ(consumer.consumerThreadId(), 1234u);
}

TEST(MpscRingBufferTest, ElementsAreReleasedOnceWhetherConsumedOrLeftInTheRing) {
  tracked_element::reset(6);
  {
    ring<tracked_element, 8> queue;
    queue.init(zarn::zarn_string("ring"));
    for (std::uint64_t id = 0; id < 5; ++id) {
      queue.push(tracked_element(id));
    }
    queue.reserve_push();  // claimed, never published: holds no element
    ring<tracked_element, 8>::process_consumer consumer(queue);
    ASSERT_NE(consumer.current(), nullptr);
    EXPECT_EQ(consumer.current()->id(), 0u);
    consumer.release();
    EXPECT_EQ(tracked_element::live(0), 0);
    EXPECT_EQ(tracked_element::live(1), 1);
  }
  EXPECT_TRUE(tracked_element::allReleased());
  EXPECT_FALSE(tracked_element::overReleased());
}

}  // namespace
