#include "toolkit/lockfree/mpsc_ring_buffer_allocator.h"

#include "toolkit/util/system/system_memory.h"

namespace bex::lockfree {

void* mpsc_ring_buffer_allocator::map(std::uint64_t byteCount) { return system::memory::mmap(byteCount, 0); }

void mpsc_ring_buffer_allocator::unmap(void* mapping, std::uint64_t byteCount) noexcept {
  // A refused unmapping is reported by munmap itself; the ring has let go of the mapping either way.
  system::memory::munmap(mapping, byteCount);
}

}  // namespace bex::lockfree
