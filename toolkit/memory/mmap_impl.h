#pragma once

#include <cstdint>
#include <functional>

namespace bex::memory {

// A replaceable pair of map and unmap functions through which an overflow allocator obtains and returns
// its slabs. An empty function falls back to the toolkit's accounted `bex::system::memory::mmap` or
// `munmap`. A thread installs its own pair on its byte-out cache (`setMmapImpl`); the SOW query threads
// install one that goes through a `bex::memory::mmap_cache`.
//
// Used by one thread at a time (the cache's owner, or whoever releases a slab); the functions themselves
// must be callable from any thread, since the last block of a slab may come back on any thread.
class mmap_impl {
 public:
  using map_function = std::function<void*(std::uint64_t byteCount, int flags)>;
  using unmap_function = std::function<void(void* address, std::uint64_t byteCount)>;

  mmap_impl() = default;
  mmap_impl(map_function map, unmap_function unmap);

  // A mapping of at least byteCount bytes: the installed map function, else the toolkit's. Never
  // returns null: a map function that answers null or MAP_FAILED ends the process with "allocate
  // failed: out of memory", since no caller can go on without the memory.
  void* mmap(std::uint64_t byteCount, int flags) const;
  // Returns a mapping of `mmap` with the same byte count: the installed unmap function, else the
  // toolkit's (which reports a failure itself).
  void munmap(void* address, std::uint64_t byteCount) const;

  bool hasMap() const noexcept { return static_cast<bool>(_mmap); }
  bool hasUnmap() const noexcept { return static_cast<bool>(_munmap); }

  // Declared in this order so that destruction releases `_munmap` first, then `_mmap`.
  map_function _mmap;
  unmap_function _munmap;
};

}  // namespace bex::memory
