#pragma once

#include <algorithm>
#include <cstdint>

#include "toolkit/util/base/raw_slot.h"

// The bucket and chain-node layouts of `bex::base::hash_map` and `bex::base::hash_set`; include those
// headers instead.
//
// A bucket's state word counts its embedded entries, marks each embedded slot that has been filled, flags
// a non-empty chain, and keeps a change counter in its remaining bits. The map and the set place these
// fields differently. Slots below the count are the live ones; an active bit stays set until the whole
// word is reset, and nothing reads the counter, which wraps silently.

namespace bex::base::hash_detail {

// A map: three keys, then three values, per bucket; ten nodes per segment.
template <typename Key, typename Value>
struct map_layout {
  using key_type = Key;
  using mapped_type = Value;
  static constexpr bool kHasValue = true;
  static constexpr unsigned kEmbedCount = 3;
  static constexpr unsigned kSegmentNodes = 10;

  struct state_constants {
    enum : std::uint32_t {
      bs_state_embed_counter = 1,
      bs_state_embed_count_mask = 7,
      bs_state_embed_active_bit = 8,
      bs_state_list_active_bit = 128,
      bs_state_counter = 256,
    };
  };

  struct node {
    node* _pNext;
    raw_slot<Key> _key;
    raw_slot<Value> _value;

    Key* key() noexcept { return _key.get(); }
    Value* value() noexcept { return _value.get(); }
  };

  struct alignas(64) bucket {
    std::uint32_t _state;
    node* _pHead;
    raw_slot<Key> _key[kEmbedCount];
    raw_slot<Value> _value[kEmbedCount];

    Key* key(unsigned slot) noexcept { return _key[slot].get(); }
    Value* value(unsigned slot) noexcept { return _value[slot].get(); }
  };
};

// The sizes of a set's buckets and segments. An embedded entry is an 8-byte hash place and a key; a
// bucket takes as many entries as fill the cache lines that three of them need, at most four. Segments
// hold ten nodes beside three embedded entries, seven beside four.
template <typename Key, typename Constants>
struct hash_set_bucket_constants {
  enum : unsigned long {
    cache_line_size = 64,
    twice_cache_line_size = 128,
    value_size = sizeof(std::uint64_t) + sizeof(Key),
    bucket_fixed_size = 16,
    bucket_min_variable_size = 48,
    default_embed_count = 3,
    max_embed_count = 4,
    calculated_bucket_size = bucket_fixed_size + default_embed_count * value_size,
    cache_lines = (calculated_bucket_size + cache_line_size - 1) / cache_line_size,
    bucket_size = cache_lines * cache_line_size,
    bucket_value_size = bucket_size - bucket_fixed_size,
    bucket_embed_count = std::min<unsigned long>(max_embed_count, bucket_value_size / value_size),
    embed_value_count = bucket_embed_count,
    embedded_bucket_count = bucket_embed_count,
    segment_value_count = bucket_embed_count == default_embed_count ? 10 : 7,
    segment_array_count = segment_value_count,
    extra_embed_bit_count = 0,
    initial_bucket_count = Constants::bucket_count,
    bucket_count_expand_factor = Constants::bucket_count_expand_factor,
    max_segment_count = Constants::max_segment_count,
  };
};

// A set: embedded hash places, then keys. The hash places of integer keys stay zero: their hash is the
// key itself and is computed again whenever it is needed.
template <typename Key, typename Constants>
struct set_layout {
  using key_type = Key;
  using mapped_type = void;
  using bucket_constants = hash_set_bucket_constants<Key, Constants>;
  static constexpr bool kHasValue = false;
  static constexpr unsigned kEmbedCount = bucket_constants::bucket_embed_count;
  static constexpr unsigned kSegmentNodes = bucket_constants::segment_value_count;

  struct state_constants {
    enum : std::uint32_t {
      bs_state_embed_counter = 1,
      bs_state_embed_count_mask = 63,
      bs_state_embed_active_bit = 64,
      bs_state_list_active_bit = 4096,
      bs_state_counter = 8192,
    };
  };

  struct node {
    node* _pNext;
    std::uint64_t _hash;
    raw_slot<Key> _key;

    Key* key() noexcept { return _key.get(); }
  };

  struct alignas(64) bucket {
    std::uint32_t _state;
    node* _pHead;
    std::uint64_t _hash[kEmbedCount];
    raw_slot<Key> _key[kEmbedCount];

    Key* key(unsigned slot) noexcept { return _key[slot].get(); }
  };
};

}  // namespace bex::base::hash_detail
