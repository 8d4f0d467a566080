#pragma once

#include <bit>
#include <cstdint>

namespace bex::lockfree {

// The sizes of one kind of `mpmc_hash_map`.
//   BucketCount:     buckets of the first table (unless the owner sizes it at run time), the size `clear`
//                    installs, and the contraction target of a map holding fewer entries than one bucket
//                    has slots. A power of two.
//   ExpandFactor:    growth of the bucket count when the chain-node pool runs out: 2 or 4.
//   MaxSegmentCount: upper bound on the node blocks of one table; 0, no bound.
// The third parameter and the four flags are the same in every map and change nothing.
//
// Owners may supply a constants record of their own with the same static members; `contracts` (true:
// an erase that empties the map shrinks it back to its first size) and `max_segment_count` may be left
// out and then default to false and 0.
template <unsigned long BucketCount, unsigned long ExpandFactor, unsigned long Reserved = 8388608ul,
          unsigned long MaxSegmentCount = 0ul, bool Flag1 = true, bool Flag2 = false, bool Flag3 = false,
          bool Flag4 = false>
struct mpmc_hash_map_constants {
  static_assert(std::has_single_bit(BucketCount), "the bucket count is a power of two");
  static_assert(ExpandFactor == 2 || ExpandFactor == 4, "tables grow by 2 or by 4");

  static constexpr std::uint64_t bucket_count = BucketCount;
  static constexpr std::uint64_t expand_factor = ExpandFactor;
  static constexpr std::uint64_t max_segment_count = MaxSegmentCount;
  static constexpr bool contracts = false;
};

namespace _mpmc_hash_map_detail {

// What the map reads of a constants record, with the defaults of the members an owner may leave out.
template <typename Constants>
struct constants_view {
  static constexpr std::uint64_t bucket_count = Constants::bucket_count;
  static constexpr std::uint64_t expand_factor = Constants::expand_factor;

  static constexpr std::uint64_t max_segment_count = [] {
    if constexpr (requires { Constants::max_segment_count; }) {
      return static_cast<std::uint64_t>(Constants::max_segment_count);
    } else {
      return std::uint64_t{0};
    }
  }();

  static constexpr bool contracts = [] {
    if constexpr (requires { Constants::contracts; }) {
      return static_cast<bool>(Constants::contracts);
    } else {
      return false;
    }
  }();

  static_assert(std::has_single_bit(bucket_count), "the bucket count is a power of two");
  static_assert(expand_factor == 2 || expand_factor == 4, "tables grow by 2 or by 4");
};

}  // namespace _mpmc_hash_map_detail

}  // namespace bex::lockfree
