#pragma once

#include <cstdint>

#include "toolkit/memory/mpsc_slab_allocator.h"

namespace bex::_log_stream_allocator_detail {

// The slab allocator settings of log message memory. The caller's area starts 32 bytes into each block,
// so every address handed out lies 32 bytes past a 128-byte boundary. Slabs start at 64 KiB and double
// (up to 64 MiB) while a thread takes them faster than one per quarter second, so a burst of logging
// maps few slabs; after a quiet second they are back at 64 KiB. A record above 1 MiB gets a mapping of
// its own.
struct log_stream_allocator_traits {
  static constexpr std::uint64_t header_byte_count = 32;
  static constexpr std::uint64_t large_block_byte_count = 1048576;
  static constexpr std::uint64_t slab_byte_count = 65536;
  static constexpr std::uint64_t retire_byte_count = 512;
  static constexpr bool keep_free_slab = true;
  static constexpr bool adaptive_slab_size = true;
};

// One logging thread's allocator.
using thread_allocator = memory::mpsc_slab_allocator<log_stream_allocator_traits>;

// The block size for a request of `byteCount` bytes, as the slab allocator computes it. A request so
// large that the size would wrap around ends the process as exhausted memory.
inline std::uint64_t blockByteCountFor(std::uint64_t byteCount) {
  if (byteCount > memory::_mpsc_slab_allocator_detail::max_request_byte_count) [[unlikely]] {
    memory::_mpsc_slab_allocator_detail::requestTooLarge();
  }
  return thread_allocator::blockByteCount(byteCount);
}

}  // namespace bex::_log_stream_allocator_detail
