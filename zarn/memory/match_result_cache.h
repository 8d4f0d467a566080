#pragma once

#include <cstdint>

#include "toolkit/memory/allocate.h"
#include "toolkit/util/system/abort.h"
#include "zarn/memory/zarn_memory_cache_manager.h"

namespace zarn {

// The growing lists of a subscription match result (matched, detached and delta subscriptions,
// subscription lists, out-of-focus entries): plain heap blocks in whole KiB, so that a list grows by
// fewer steps. Any thread may get or put.
class zarn_memory_cache_manager::match_result_cache {
 public:
  static constexpr std::uint64_t kGranularity = 1024;

  match_result_cache() = delete;

  // The block size for a request of `size` bytes: 1024 up to 1023 bytes, else `size` rounded up to a
  // multiple of 1024.
  static constexpr std::uint64_t grantedByteCount(std::uint64_t size) noexcept {
    return size < kGranularity ? kGranularity : (size + kGranularity - 1) & ~(kGranularity - 1);
  }

  // A heap block of `granted` = grantedByteCount(size) bytes; its contents are not cleared. Never null:
  // an exhausted heap ends the process.
  static void* get(std::uint64_t size, std::uint64_t& granted) {
    if (size > kMaxRequest) [[unlikely]] {
      bex::system::abort("allocate failed: out of memory");
    }
    granted = grantedByteCount(size);
    return bex::allocate(granted);
  }

  // Frees a block of `get`, from any thread. Null does nothing.
  static void put(void* block) noexcept { bex::deallocate(block); }

 private:
  // Requests above this cannot be rounded without wrapping; no heap could serve them anyway.
  static constexpr std::uint64_t kMaxRequest = std::uint64_t{1} << 62;
};

}  // namespace zarn
