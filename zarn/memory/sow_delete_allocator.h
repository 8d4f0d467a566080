#pragma once

#include <cstdint>

#include "zarn/memory/zarn_memory_cache_manager.h"

namespace zarn {

// SOW delete contexts and delete batches. Each thread carves them from its own 512 KiB slabs (a record
// whose block would not fit gets a mapping of its own); any thread frees them.
class zarn_memory_cache_manager::sow_delete_allocator {
 public:
  sow_delete_allocator() = delete;

  // At least `size` writable bytes from the calling thread's allocator. Never null.
  static void* allocate(std::uint64_t size);
  // Frees a record of `allocate`, from any thread. Null does nothing.
  static void deallocate(void* record);
};

}  // namespace zarn
