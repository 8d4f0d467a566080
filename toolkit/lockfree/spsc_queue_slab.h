#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace bex::lockfree {

// One slab of an `spsc_queue`: a 128-byte header, then `slots` elements of T back to back.
//
// The producer writes a slab's header before it publishes any position in it, and the consumer reads
// it only after seeing such a position; a slab changes hands through the queue's free-slab stack. So
// the header words need no atomic access. `next` is the first word: the free-slab stack links through
// it.
template <typename T>
struct alignas(128) spsc_queue_slab {
  static_assert(alignof(T) <= 128, "slots begin 128 bytes into the slab");

  static constexpr std::uint64_t header_byte_count = 128;

  spsc_queue_slab* next;      // the newer slab, null in the newest
  spsc_queue_slab* previous;  // the older slab, until the consumer cuts the link
  std::uint64_t released;     // slots of this slab the consumer has released, from its first slot
  std::uint64_t number;       // position of the first slot / slots
  std::uint32_t mark;         // the owner's word, 0 whenever the slab is (re)initialised

  void* slotAddress(std::uint64_t slot) noexcept {
    return reinterpret_cast<std::byte*>(this) + header_byte_count + slot * sizeof(T);
  }
  // The element constructed in `slot`.
  T& element(std::uint64_t slot) noexcept { return *std::launder(static_cast<T*>(slotAddress(slot))); }
};

static_assert(sizeof(spsc_queue_slab<long>) == spsc_queue_slab<long>::header_byte_count);

}  // namespace bex::lockfree
