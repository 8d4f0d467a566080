#pragma once

#include <concepts>
#include <cstdint>

namespace bex::memory {

// What a traits class tells `mpsc_slab_allocator` about one instance. Every member is a compile-time
// constant, in bytes unless said otherwise:
//
//   struct my_allocator_traits {
//     static constexpr std::uint64_t header_byte_count = 32;         // H: the caller's area starts H bytes
//                                                                    // into the block (24 to 128, a multiple of 8)
//     static constexpr std::uint64_t large_block_byte_count = 1048576;  // a block whose page-rounded size
//                                                                    // exceeds this gets a mapping of its own
//     static constexpr std::uint64_t slab_byte_count = 65536;        // smallest slab (rounded up to pages);
//                                                                    // with adaptive sizes the first base
//                                                                    // size and the size after a pause
//     static constexpr std::uint64_t retire_byte_count = 512;        // a carve leaving fewer bytes than
//                                                                    // this retires the current slab
//     static constexpr bool keep_free_slab = true;                   // keep one emptied slab as a spare
//     static constexpr bool adaptive_slab_size = true;               // slab size follows the consumption rate
//   };
template <typename T>
concept mpsc_slab_allocator_traits = requires {
  { T::header_byte_count } -> std::convertible_to<std::uint64_t>;
  { T::large_block_byte_count } -> std::convertible_to<std::uint64_t>;
  { T::slab_byte_count } -> std::convertible_to<std::uint64_t>;
  { T::retire_byte_count } -> std::convertible_to<std::uint64_t>;
  { T::keep_free_slab } -> std::convertible_to<bool>;
  { T::adaptive_slab_size } -> std::convertible_to<bool>;
};

// What a traits class tells `mpsc_fixed_byte_count_slab_allocator`, whose blocks are all 128 bytes with a
// 16-byte header, never large and never adaptive: `slab_byte_count`, `retire_byte_count` and
// `keep_free_slab`, as above.
template <typename T>
concept mpsc_fixed_byte_count_slab_allocator_traits = requires {
  { T::slab_byte_count } -> std::convertible_to<std::uint64_t>;
  { T::retire_byte_count } -> std::convertible_to<std::uint64_t>;
  { T::keep_free_slab } -> std::convertible_to<bool>;
};

}  // namespace bex::memory
