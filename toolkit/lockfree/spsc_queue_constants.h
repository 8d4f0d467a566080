#pragma once

#include <cstdint>

namespace bex::lockfree {

// The geometry of an `spsc_queue`.
//   Slots:     elements per slab, a power of two; position p lies in slab p / Slots, slot p % Slots.
//   Keep:      emptied slabs the queue keeps on its own free-slab stack; any beyond go back at once.
//   Threshold: the default allocator maps slabs whose exact byte count exceeds it and takes smaller
//              ones from the heap.
//   Flag:      reserved; no behaviour of the queue depends on it.
template <std::uint64_t Slots, std::uint64_t Keep, std::uint64_t Threshold, bool Flag>
struct spsc_queue_constants {
  static_assert(Slots != 0 && (Slots & (Slots - 1)) == 0, "slots per slab must be a power of two");

  static constexpr std::uint64_t slots = Slots;
  static constexpr std::uint64_t keep = Keep;
  static constexpr std::uint64_t threshold = Threshold;
  static constexpr bool flag = Flag;
};

// The constants of queues whose slabs are large enough to be mapped.
template <std::uint64_t Slots, std::uint64_t Keep, std::uint64_t Threshold>
struct spsc_queue_mmap_constants : spsc_queue_constants<Slots, Keep, Threshold, false> {};

}  // namespace bex::lockfree
