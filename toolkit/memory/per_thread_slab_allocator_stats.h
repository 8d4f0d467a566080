#pragma once

#include <cstdint>

namespace bex::memory {

// The figures of one per-thread slab allocator registry at one moment, for the statistics component.
// The two counts include the allocators already reclaimed; the two byte figures cover the live allocators
// only (a reclaimed allocator has nothing in use and nothing mapped).
struct per_thread_slab_allocator_stats {
  std::uint64_t allocateCount = 0;    // blocks ever handed out
  std::uint64_t deallocateCount = 0;  // blocks ever released
  std::uint64_t byteCount = 0;        // bytes handed out and not yet released
  std::uint64_t mappedByteCount = 0;  // bytes mapped and not yet unmapped
};

}  // namespace bex::memory
