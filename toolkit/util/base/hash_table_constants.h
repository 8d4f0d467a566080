#pragma once

#include <bit>
#include <cstddef>
#include <new>

#include "toolkit/util/base/hash_table_memory.h"

// The parameters of `bex::base::hash_map` and `bex::base::hash_set`; include those headers instead.

namespace bex::base {

// BucketCount: buckets of the first table, and the size that `clear` keeps. ExpandFactor: growth of the
// bucket count when the chain-node pool runs out. MaxSegmentCount: 0, no limit on the pool, which the
// class reports as the largest unsigned value.
template <unsigned long BucketCount, unsigned long ExpandFactor = 2, unsigned long MaxSegmentCount = 0>
struct hash_map_constants {
  static_assert(std::has_single_bit(BucketCount), "the bucket count is a power of two");
  static_assert(ExpandFactor >= 2 && std::has_single_bit(ExpandFactor), "growth multiplies by a power of two");
  static_assert(MaxSegmentCount == 0, "the chain-node pool has no limit");

  enum constants : unsigned long {
    bucket_count = BucketCount,
    bucket_count_expand_factor = ExpandFactor,
    max_segment_count = MaxSegmentCount == 0 ? ~0UL : MaxSegmentCount,
  };
};

template <unsigned long BucketCount, unsigned long ExpandFactor = 2, unsigned long MaxSegmentCount = 0>
using hash_set_constants = hash_map_constants<BucketCount, ExpandFactor, MaxSegmentCount>;

// Where tables come from: one zero-filled, page-rounded block of the toolkit's 128-byte aligned heap,
// however large. The parameters (false, 65536) are those of every instance and choose exactly that.
template <bool UseMMap = false, unsigned long MMapByteCountThreshold = 65536>
struct hash_map_allocator {
  static_assert(!UseMMap, "hash tables always come from the aligned heap");

  static void* allocate(unsigned long byteCount) { return hash_table_memory::allocate(byteCount); }
  static void deallocate(void* table, unsigned long /*byteCount*/) noexcept { hash_table_memory::deallocate(table); }
};

template <bool UseMMap = false, unsigned long MMapByteCountThreshold = 65536>
using hash_set_allocator = hash_map_allocator<UseMMap, MMapByteCountThreshold>;

namespace hash_detail {

// What `hash_map_traits` and `hash_set_traits` share: the key's hash and equality from the key traits, how
// a key is stored, and the table memory from the allocator.
template <typename Key, typename KeyTraits, typename Allocator>
struct hash_traits_base {
  using key_type = Key;
  using key_traits = KeyTraits;
  using allocator = Allocator;

  static std::size_t hash(const Key& key) noexcept { return KeyTraits::hash(key); }
  static bool is_equal(const Key& a, const Key& b) noexcept { return KeyTraits::equal(a, b); }

  static void copy_key(Key& to, const Key& from) { to = from; }
  static void construct_key(void* slot, const Key& key) { ::new (slot) Key(key); }
  static void destruct_key(Key& key) noexcept { key.~Key(); }

  static void* allocate(unsigned long byteCount) { return Allocator::allocate(byteCount); }
  static void deallocate(void* table, unsigned long byteCount) noexcept { Allocator::deallocate(table, byteCount); }
};

}  // namespace hash_detail
}  // namespace bex::base
