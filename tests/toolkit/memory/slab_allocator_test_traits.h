#pragma once

#include <cstdint>

// Slab allocator instances shared by the slab allocator's tests.
namespace slab_allocator_test {

constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t MiB = 1024 * KiB;

// Small slabs with a spare, and a large-block threshold well above the slab size.
struct spare_traits {
  static constexpr std::uint64_t header_byte_count = 64;
  static constexpr std::uint64_t large_block_byte_count = 1 * MiB;
  static constexpr std::uint64_t slab_byte_count = 64 * KiB;
  static constexpr std::uint64_t retire_byte_count = 1024;
  static constexpr bool keep_free_slab = true;
  static constexpr bool adaptive_slab_size = false;
};

// No spare: an emptied completed slab goes straight back to the system.
template <std::uint64_t SlabByteCount>
struct no_spare_traits_of {
  static constexpr std::uint64_t header_byte_count = 24;
  static constexpr std::uint64_t large_block_byte_count = 1 * MiB;
  static constexpr std::uint64_t slab_byte_count = SlabByteCount;
  static constexpr std::uint64_t retire_byte_count = 256;
  static constexpr bool keep_free_slab = false;
  static constexpr bool adaptive_slab_size = false;
};

// Fixed 128-byte blocks, with or without a spare.
template <std::uint64_t SlabByteCount, bool KeepFreeSlab>
struct fixed_traits_of {
  static constexpr std::uint64_t slab_byte_count = SlabByteCount;
  static constexpr std::uint64_t retire_byte_count = 128;
  static constexpr bool keep_free_slab = KeepFreeSlab;
};

}  // namespace slab_allocator_test
