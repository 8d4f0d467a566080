#pragma once

#include <atomic>
#include <cstdint>

#include "toolkit/lockfree/mpmc_hash_map.h"
#include "toolkit/util/atomic/atomic.h"
#include "toolkit/util/intrusive_pointer.h"

// Map types and counted values shared by the hash map's tests.
namespace bex::lockfree::testing {

// A counted object that remembers whether it is alive: a release too many, or a use after release,
// shows in `alive` and in the global counts (and as a use after free under ASan).
struct map_value_object {
  static constexpr std::uint64_t kAlive = 0xA11CEA11CEA11CEULL;

  explicit map_value_object(std::uint64_t id) noexcept : _id(id) { s_live.fetch_add(1); }
  ~map_value_object() {
    _alive = 0;
    s_live.fetch_sub(1);
  }

  bool alive() const noexcept { return _alive == kAlive; }

  bex::atomic<std::uint64_t> _refs;
  std::uint64_t _id;
  volatile std::uint64_t _alive = kAlive;

  static inline std::atomic<std::int64_t> s_live{0};
  static inline std::atomic<std::uint64_t> s_released{0};
};

struct map_value_release_policy {
  static void release(map_value_object* object) noexcept {
    map_value_object::s_released.fetch_add(1);
    delete object;
  }
};

using counted_value =
    bex::intrusive_pointer<map_value_object, bex::intrusive_pointer_traits<map_value_object, map_value_release_policy>>;

inline counted_value makeValue(std::uint64_t id) { return counted_value(new map_value_object(id)); }

inline std::uint64_t refsOf(const counted_value& value) { return value->_refs.load(); }

// Maps whose keys are their own hash, so that tests choose the bucket of every key.
template <typename Value, typename Unique, typename Constants = mpmc_hash_map_constants<16, 2>>
using identity_map =
    mpmc_hash_map<unsigned long, Value, Unique, Constants,
                  mpmc_hash_map_traits<unsigned long, Value, mpmc_hash_map_identity_key_traits<unsigned long>>>;

// Reclamation whose retire lists release a batch at `CountLimit` entries or `ByteLimit` retained bytes.
template <typename Key, typename Value, std::uint64_t CountLimit, std::uint64_t ByteLimit>
struct batch_reclaim_traits : mpmc_hash_map_reclaim_traits<Key, Value> {
  static constexpr std::uint64_t retire_count_limit = CountLimit;
  static constexpr std::uint64_t retire_byte_limit = ByteLimit;
};

// A map whose retire lists release a batch at `CountLimit` entries or `ByteLimit` retained bytes.
template <typename Key, typename Value, typename Unique, std::uint64_t CountLimit, std::uint64_t ByteLimit>
using batch_map = mpmc_hash_map<
    Key, Value, Unique, mpmc_hash_map_constants<16, 2>,
    mpmc_hash_map_traits<Key, Value, mpmc_hash_map_key_traits<Key>, mpmc_hash_map_allocator,
                         mpmc_hash_map_parallel_traits, batch_reclaim_traits<Key, Value, CountLimit, ByteLimit>>>;

// Constants of a map that shrinks back to its first size when it empties.
template <std::uint64_t BucketCount, std::uint64_t ExpandFactor>
struct contracting_constants {
  static constexpr std::uint64_t bucket_count = BucketCount;
  static constexpr std::uint64_t expand_factor = ExpandFactor;
  static constexpr bool contracts = true;
};

// The flag word of bucket i of a map's current table.
template <typename Map>
std::uint64_t stateOf(const Map& map, std::uint64_t bucket) {
  return map.table()->_pBucket[bucket]._state;
}

}  // namespace bex::lockfree::testing
