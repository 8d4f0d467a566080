#pragma once

#include <cstdint>

namespace zarn::_zarn_memory_cache_manager_detail {

// The function that frees a prefixed record; it takes the address the prefix starts at, which is the
// address the allocator (or the heap) handed out.
using release_function = void (*)(void*);

// A record that may come from a slab or from the heap carries, at the address its allocator returned, a
// prefix whose first word is the function that frees it; the caller's memory starts right after the
// prefix. Releasing is then one indirect call, whatever thread or path made the record.
//
// `ByteCount` is the prefix's size (a multiple of 8, at least 8). Only the words a writer names are
// written; the rest of the prefix is left as the allocator gave it.
template <std::uint64_t ByteCount>
struct release_prefix {
  static_assert(ByteCount >= sizeof(release_function) && ByteCount % 8 == 0, "whole words, the function first");

  static constexpr std::uint64_t kByteCount = ByteCount;

  // Writes the release function at `start` and returns the caller's address behind the prefix.
  static void* write(void* start, release_function release) noexcept {
    *static_cast<release_function*>(start) = release;
    return static_cast<char*>(start) + ByteCount;
  }

  // The same, with a second word naming the record's owner.
  static void* write(void* start, release_function release, void* owner) noexcept
      requires(ByteCount >= 2 * sizeof(void*)) {
    static_cast<void**>(start)[1] = owner;
    return write(start, release);
  }

  static void* startOf(void* data) noexcept { return static_cast<char*>(data) - ByteCount; }
  static release_function releaseOf(void* data) noexcept { return *static_cast<release_function*>(startOf(data)); }
  static void* ownerOf(void* data) noexcept requires(ByteCount >= 2 * sizeof(void*)) {
    return static_cast<void**>(startOf(data))[1];
  }

  // Frees the record whose caller's address is `data` through its own release function. Null, and a
  // release function of 0 in the prefix, make this do nothing.
  static void release(void* data) {
    if (data == nullptr) [[unlikely]] {
      return;
    }
    if (release_function release = releaseOf(data)) {
      release(startOf(data));
    }
  }
};

}  // namespace zarn::_zarn_memory_cache_manager_detail
