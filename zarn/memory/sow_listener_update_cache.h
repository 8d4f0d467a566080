#pragma once

#include <cstdint>

#include "zarn/memory/zarn_memory_cache_manager.h"

namespace zarn {

// SOW change records: the record followed by copies of the change's key, data and other strings. Records
// of updates, inserts, deletes and expiries are carved from the calling thread's own 1 MiB slabs
// (`slab_allocate`); the bare records of null updates and batch operations come from the heap
// (`malloc_allocate`). Each carries an 8-byte prefix naming the function that frees it, so one
// `deallocate` frees either kind from any thread.
class zarn_memory_cache_manager::sow_listener_update_cache {
 public:
  // Bytes of the prefix in front of the caller's memory.
  static constexpr std::uint64_t kPrefixByteCount = 8;

  sow_listener_update_cache() = delete;

  // At least `size` writable bytes from the calling thread's slabs. Never null.
  static void* slab_allocate(std::uint64_t size);
  // At least `size` writable bytes from the heap, in a block of 256 bytes or a multiple of 128. Never
  // null: an exhausted heap ends the process.
  static void* malloc_allocate(std::uint64_t size);
  // Frees a record of either allocate, from any thread. Null does nothing.
  static void deallocate(void* record);
};

}  // namespace zarn
