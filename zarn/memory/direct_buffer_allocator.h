#pragma once

#include <cstdint>

#include "zarn/memory/zarn_memory_cache_manager.h"

namespace zarn {

// The fixed 128-byte records of direct byte buffers (buffers whose data is a journal record read in place
// from a mapped journal file). Each thread carves them from its own 1 MiB slabs without a lock; any
// thread frees them. A thread's allocator is set aside when its caches are terminated and reclaimed once
// every record it handed out has been freed.
class zarn_memory_cache_manager::direct_buffer_allocator {
 public:
  // Bytes the caller may use in each record.
  static constexpr std::uint64_t kByteCount = 112;

  direct_buffer_allocator() = delete;

  // A record of 112 writable bytes from the calling thread's allocator. Never null.
  static void* allocate();
  // Frees a record of `allocate`, from any thread. Null does nothing.
  static void deallocate(void* record);
};

}  // namespace zarn
