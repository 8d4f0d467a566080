#pragma once

#include <concepts>
#include <cstdint>

namespace bex::memory {

// What a memory cache's traits type must provide. Every size of a cache is a compile-time constant of
// its traits; nothing comes from the configuration. A conforming type looks like:
//
//   struct client_traits {
//     using unique = client_tag;                            // an empty tag, one per cache type
//     static constexpr std::uint64_t minimum = 512;         // smallest block total, header included
//     static constexpr std::uint64_t keepLimit = 4096;      // largest usable size a return keeps
//     static constexpr std::uint64_t granularity = 128;     // block totals are multiples of this
//     static constexpr std::uint64_t flags = 0;             // memory_cache_flags below
//   };
//
// The tag makes each cache type (and the map type of its overflow allocator) a type of its own.
template <typename T>
concept memory_cache_traits = requires {
  typename T::unique;
  { T::minimum } -> std::convertible_to<std::uint64_t>;
  { T::keepLimit } -> std::convertible_to<std::uint64_t>;
  { T::granularity } -> std::convertible_to<std::uint64_t>;
  { T::flags } -> std::convertible_to<std::uint64_t>;
}
&&(T::granularity != 0) && ((T::granularity & (T::granularity - 1)) == 0) && (T::minimum >= 64);

namespace memory_cache_flags {
// Blocks of 1 MiB or more (total) are page-rounded mappings of their own instead of heap blocks.
inline constexpr std::uint64_t map_large_blocks = 1;
// The cache starts with overflow enabled.
inline constexpr std::uint64_t overflow_enabled = 2;
}  // namespace memory_cache_flags

// Limits shared by every cache type.
namespace memory_cache_limits {
// A size "exceeds the byte limit" when the cache's byte count plus that size is above this.
inline constexpr std::uint64_t byte_limit = 67108863;
// With map_large_blocks, a block whose total is above this is mapped.
inline constexpr std::uint64_t large_block_threshold = 1048575;
// One `_get` frees at most this many evicted blocks.
inline constexpr std::uint64_t eviction_drain_bound = 1024;
}  // namespace memory_cache_limits

}  // namespace bex::memory
