#pragma once

#include <cstdint>

#include "toolkit/memory/allocate.h"
#include "toolkit/util/system/abort.h"

namespace zarn::_zarn_memory_cache_manager_detail {

// Heap blocks sized by a simple rule: `Minimum` bytes for anything smaller, otherwise the request
// rounded up to a multiple of `Granularity`. Serves the records that are kept off the slabs (the SOW
// change records of null updates and batch operations); the block's start is what `deallocate` takes.
// Any thread may allocate or free.
template <std::uint64_t Minimum, std::uint64_t Granularity>
struct memory_allocator {
  static_assert(Granularity != 0 && (Granularity & (Granularity - 1)) == 0, "a power of two");

  // Requests above this cannot be rounded without wrapping; no heap could serve them anyway.
  static constexpr std::uint64_t kMaxRequest = std::uint64_t{1} << 62;

  static std::uint64_t blockByteCount(std::uint64_t byteCount) noexcept {
    return byteCount < Minimum ? Minimum : (byteCount + Granularity - 1) & ~(Granularity - 1);
  }

  // A block of blockByteCount(byteCount) bytes, contents not cleared. Never null: an exhausted heap ends
  // the process ("allocate failed: out of memory").
  static void* allocate(std::uint64_t byteCount) {
    if (byteCount > kMaxRequest) [[unlikely]] {
      bex::system::abort("allocate failed: out of memory");
    }
    return bex::allocate(blockByteCount(byteCount));
  }

  static void deallocate(void* block) noexcept { bex::deallocate(block); }
};

}  // namespace zarn::_zarn_memory_cache_manager_detail
