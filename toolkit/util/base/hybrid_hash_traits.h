#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

#include "toolkit/util/base/hash_table_memory.h"
#include "toolkit/util/base/integer_key_traits.h"

namespace bex::base {

// The four numbers of a hybrid container. InitialCapacity (A): the first insert makes a small table of A
// slots when A is at most 64, else a large table of A buckets. GrowthFactor: 2, every growth doubles.
// The last two are carried for the declarations that name them; nothing depends on them.
template <unsigned long InitialCapacity, unsigned long GrowthFactor = 2, unsigned long Third = 8,
          unsigned long Fourth = 0>
struct hybrid_hash_map_constants {
  static_assert(InitialCapacity >= 1 && std::has_single_bit(InitialCapacity), "A is a power of two");
  static_assert(GrowthFactor == 2, "hybrid containers grow by doubling");

  static constexpr unsigned long kInitialCapacity = InitialCapacity;
  static constexpr unsigned long kGrowthFactor = GrowthFactor;
};

template <unsigned long InitialCapacity, unsigned long GrowthFactor = 2, unsigned long Third = 8,
          unsigned long Fourth = 0>
using hybrid_hash_set_constants = hybrid_hash_map_constants<InitialCapacity, GrowthFactor, Third, Fourth>;

// Integer keys hash to themselves.
template <typename Key>
struct hybrid_hash_map_key_traits : integer_key_traits<Key> {};

template <typename Key>
using hybrid_hash_set_key_traits = hybrid_hash_map_key_traits<Key>;

// Keys that are addresses whose ZeroBits low bits are always zero: those bits are dropped from the hash.
template <typename Key, unsigned ZeroBits>
struct hybrid_hash_set_key_pointer_traits : address_key_traits<Key, ZeroBits> {};

// Small tables come from the toolkit heap, large tables from its 128-byte aligned heap. The two
// parameters are (false, false) in every instance and choose exactly that.
template <bool SmallFromMapping = false, bool LargeFromMapping = false>
struct hybrid_hash_map_allocator {
  static_assert(!SmallFromMapping && !LargeFromMapping, "hybrid tables always come from the heap");

  static void* allocateSmall(unsigned long byteCount) { return hash_table_memory::allocateSmall(byteCount); }
  static void deallocateSmall(void* table) noexcept { hash_table_memory::deallocateSmall(table); }
  static void* allocateLarge(unsigned long byteCount) { return hash_table_memory::allocate(byteCount); }
  static void deallocateLarge(void* table) noexcept { hash_table_memory::deallocate(table); }
};

template <bool SmallFromMapping = false, bool LargeFromMapping = false>
using hybrid_hash_set_allocator = hybrid_hash_map_allocator<SmallFromMapping, LargeFromMapping>;

// Geometry of the large form: a map keeps 3 entries inline per bucket and 10 nodes per block, and starts
// at 16 buckets; a set keeps 6 keys inline, 7 nodes per block, and starts at 8 buckets.
template <typename Key, typename Value>
struct hybrid_hash_map_impl_traits {
  static constexpr unsigned kInlineEntries = 3;
  static constexpr unsigned kBlockNodes = 10;
  static constexpr unsigned long kFirstLargeBucketCount = 16;
};

template <typename Key>
struct hybrid_hash_set_impl_traits {
  static constexpr unsigned kInlineEntries = 6;
  static constexpr unsigned kBlockNodes = 7;
  static constexpr unsigned long kFirstLargeBucketCount = 8;
};

template <typename Key, typename Value, typename KeyTraits = hybrid_hash_map_key_traits<Key>,
          typename Allocator = hybrid_hash_map_allocator<>,
          typename ImplTraits = hybrid_hash_map_impl_traits<Key, Value>>
struct hybrid_hash_map_traits {
  using key_type = Key;
  using value_type = Value;
  using key_traits = KeyTraits;
  using allocator = Allocator;
  using impl_traits = ImplTraits;
};

template <typename Key, typename KeyTraits = hybrid_hash_set_key_traits<Key>,
          typename Allocator = hybrid_hash_set_allocator<>, typename ImplTraits = hybrid_hash_set_impl_traits<Key>>
struct hybrid_hash_set_traits {
  using key_type = Key;
  using key_traits = KeyTraits;
  using allocator = Allocator;
  using impl_traits = ImplTraits;
};

}  // namespace bex::base
