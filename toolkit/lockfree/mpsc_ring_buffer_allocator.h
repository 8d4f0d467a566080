#pragma once

#include <cstdint>

namespace bex::lockfree {

// Where a ring's single mapping comes from: an anonymous private mapping, zero-filled. A mapping the
// system refuses ends the process inside the mapping call; the ring never sees a null address. Any
// thread may call either member.
struct mpsc_ring_buffer_allocator {
  static void* map(std::uint64_t byteCount);
  static void unmap(void* mapping, std::uint64_t byteCount) noexcept;
};

}  // namespace bex::lockfree
