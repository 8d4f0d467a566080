#pragma once

#include <cstdint>

#include "toolkit/memory/allocate.h"
#include "toolkit/util/system/system_memory.h"

namespace bex::lockfree {

// Where an `spsc_queue` gets its slabs by default: a slab whose exact size exceeds the queue's
// threshold is an anonymous mapping of whole pages, a smaller one a 128-byte aligned heap block.
// Neither fails for the caller: an exhausted heap or address space ends the process.
//
// An owner's allocator has the same two members and may keep state; the queue holds one by value.
struct spsc_queue_allocator {
  // `firstPosition`, the position of the slab's first slot, lets a file-backed allocator place the
  // slab; this one ignores it.
  template <typename Traits>
  void* allocate(std::uint64_t /*firstPosition*/) {
    if constexpr (Traits::mapped) {
      return system::memory::mmap(Traits::slab_byte_count(), 0);
    } else {
      return memory::aligned::allocate<128>(Traits::slab_exact_byte_count);
    }
  }

  template <typename Traits>
  void deallocate(void* slab) noexcept {
    if constexpr (Traits::mapped) {
      system::memory::munmap(slab, Traits::slab_byte_count());
    } else {
      memory::aligned::deallocate(slab);
    }
  }
};

}  // namespace bex::lockfree
