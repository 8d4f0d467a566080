#pragma once

#include <cstdint>

#include "toolkit/memory/mmap_stats.h"
#include "toolkit/memory/mpsc_fixed_byte_count_slab_allocator.h"
#include "toolkit/memory/mpsc_slab_allocator.h"
#include "toolkit/memory/per_thread_slab_allocator.h"

namespace per_thread_slab_allocator_fixtures {

// Variable-size blocks with a spare slab, the richer release path.
struct variable_traits {
  static constexpr std::uint64_t header_byte_count = 64;
  static constexpr std::uint64_t large_block_byte_count = 1048576;
  static constexpr std::uint64_t slab_byte_count = 262144;
  static constexpr std::uint64_t retire_byte_count = 256;
  static constexpr bool keep_free_slab = true;
  static constexpr bool adaptive_slab_size = false;
};

// 128-byte blocks, no spare slab.
struct fixed_traits {
  static constexpr std::uint64_t slab_byte_count = 65536;
  static constexpr std::uint64_t retire_byte_count = 128;
  static constexpr bool keep_free_slab = false;
};

using variable_allocator = bex::memory::mpsc_slab_allocator<variable_traits>;
using fixed_allocator = bex::memory::mpsc_fixed_byte_count_slab_allocator<fixed_traits>;
using variable_registry = bex::memory::per_thread_slab_allocator<variable_allocator>;
using fixed_registry = bex::memory::per_thread_slab_allocator<fixed_allocator>;

// Bytes the process has mapped through the accounted functions and not unmapped.
inline std::uint64_t mappedBytesOut() {
  return bex::_mmap_detail::g_mappedByteCount.load() - bex::_mmap_detail::g_unmappedByteCount.load();
}

}  // namespace per_thread_slab_allocator_fixtures
