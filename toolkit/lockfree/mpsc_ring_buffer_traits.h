#pragma once

#include <cstdint>

#include "toolkit/lockfree/mpsc_ring_buffer_allocator.h"
#include "toolkit/lockfree/mpsc_sequence_word.h"
#include "toolkit/util/system/system.h"

namespace bex::lockfree {

// The fixed sizes of an `mpsc_ring_buffer`.
//   Capacity: the number of slots, a power of two; position p lives in slot p mod Capacity.
//   BlockByteCount: the size of each block of the control area, 128, so that every shared counter has
//   lines of its own.
//   Flag: kept for the constants' shape (false everywhere); it changes nothing.
template <std::uint64_t Capacity, std::uint64_t BlockByteCount = 128, bool Flag = false>
struct mpsc_ring_buffer_constants {
  static_assert(Capacity >= 2 && (Capacity & (Capacity - 1)) == 0, "the capacity is a power of two");
  static_assert(BlockByteCount == 128, "control blocks are 128 bytes");

  static constexpr std::uint64_t capacity = Capacity;
  static constexpr std::uint64_t block_byte_count = BlockByteCount;
  static constexpr bool flag = Flag;
};

// The element type and geometry of a ring. The mapping holds, in order: one 4096-byte page whose first
// word is the mapping's byte size; the control area of nine 128-byte blocks; `capacity` slots, each a
// sequence word followed by the element at the element's own alignment. The total is rounded up to
// whole pages.
template <typename T, typename Constants, typename Allocator = mpsc_ring_buffer_allocator>
struct mpsc_ring_buffer_traits {
  using value_type = T;
  using constants = Constants;
  using allocator = Allocator;

  static constexpr std::uint64_t capacity = Constants::capacity;

  struct slot_type {
    mpsc_sequence_word _sequence;  // 0: never filled; p + 1: filled for position p
    alignas(T) unsigned char _element[sizeof(T)];
  };
  static_assert(alignof(slot_type) <= Constants::block_byte_count, "slots follow the control area's blocks");

  static constexpr std::uint64_t kHeaderByteCount = 4096;
  static constexpr std::uint64_t kControlByteCount = 9 * Constants::block_byte_count;
  static constexpr std::uint64_t kNeededByteCount = kHeaderByteCount + kControlByteCount + capacity * sizeof(slot_type);

  static std::uint64_t mappingByteCount() noexcept {
    const std::uint64_t mask = system::pageMask();
    return (kNeededByteCount + mask) & ~mask;
  }
};

}  // namespace bex::lockfree
