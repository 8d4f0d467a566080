#pragma once

#include <cstdint>

#include "zarn/memory/zarn_memory_cache_manager.h"

namespace zarn {

// The storage of parsed-field value sets. A thread that opted in with `init` (the publish engine's
// processing threads, the transports' listen threads) carves them from its own 8 MiB slabs; every other
// thread takes them from the heap. Each set carries a 32-byte prefix naming the function that frees it
// (and, for a slab set, the registry that owns it), so any thread frees any set with one indirect call,
// the way it was made.
class zarn_memory_cache_manager::xpath_value_set_allocator {
 public:
  // Bytes of the prefix in front of the caller's memory.
  static constexpr std::uint64_t kPrefixByteCount = 32;

  xpath_value_set_allocator() = delete;

  // Switches the calling thread to slab-allocated value sets for the rest of its life. Sets it made
  // before stay heap blocks.
  static void init();

  // At least size + 32 writable bytes. Never null: an exhausted heap ends the process.
  static void* allocate(std::uint64_t size);
  // Frees a set of `allocate`, from any thread, back to its slab or the heap. Null does nothing.
  static void deallocate(void* valueSet);
};

}  // namespace zarn
