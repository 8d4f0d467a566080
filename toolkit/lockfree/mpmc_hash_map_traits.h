#pragma once

#include <cstdint>
#include <functional>

#include "toolkit/lockfree/mpmc_hash_map_key_traits.h"
#include "toolkit/lockfree/mpmc_hash_map_table.h"
#include "toolkit/lockfree/thread_tracker.h"

namespace bex::lockfree {

// The function a parallel resize hands to its executor: moves the entries of old buckets [first, end)
// into the new table.
using mpmc_hash_map_parallel_function = std::function<void(std::uint64_t first, std::uint64_t end, void* newTable)>;

// Whether a resize moves entries on the process's parallel workers: never. The resizing thread does all
// the work.
//
// A map whose owner moves very large tables in parallel names traits of its own with
//   static constexpr bool parallel = true;
//   static constexpr std::uint64_t min_bucket_count;  // a growth beyond this many buckets goes parallel
//   static void execute(std::uint64_t count, const mpmc_hash_map_parallel_function& move, void* newTable);
// `execute` cuts [0, count) into contiguous sub-ranges, calls `move` once for each (on its workers and on
// the calling thread) and returns when all are done. The map binds `move` when it is constructed.
struct mpmc_hash_map_parallel_traits {
  static constexpr bool parallel = false;
};

// How replaced tables and removed entries are reclaimed, after grace periods of the thread tracker of the
// map type. A replaced table: the thread that replaced it waits and frees it. Keys and values that hold
// references, removed by erase or a replacing update: they wait in the removing thread's retire list
// (mpmc_hash_map_retire.h) and go in batches of at most `retire_count_limit` entries, or fewer once they
// keep `retire_byte_limit` bytes from being freed, each batch after one grace period.
template <typename Key, typename Value>
struct mpmc_hash_map_reclaim_traits {
  template <typename Map>
  using tracker = _lf_thread_tracker_detail::lf_thread_tracker_impl<Map>;

  static constexpr std::uint64_t retire_count_limit = 64;
  static constexpr std::uint64_t retire_byte_limit = 262144;
};

// How `update` treats a key that is present: the new value replaces the stored one. Owners whose values
// merge (the view conflation map) supply traits of their own whose `updatedValue` returns the value to
// store, built from the stored and the incoming one.
template <typename Key, typename Value>
struct mpmc_hash_map_impl_traits {
  static const Value& updatedValue(const Value& /*stored*/, const Value& incoming) noexcept { return incoming; }
};

// Everything that makes one kind of map besides its sizes.
template <typename Key, typename Value, typename KeyTraits = mpmc_hash_map_key_traits<Key>,
          typename Allocator = mpmc_hash_map_allocator, typename ParallelTraits = mpmc_hash_map_parallel_traits,
          typename ReclaimTraits = mpmc_hash_map_reclaim_traits<Key, Value>,
          typename ImplTraits = mpmc_hash_map_impl_traits<Key, Value>>
struct mpmc_hash_map_traits {
  using key_type = Key;
  using value_type = Value;
  using key_traits = KeyTraits;
  using allocator = Allocator;
  using parallel_traits = ParallelTraits;
  using reclaim_traits = ReclaimTraits;
  using impl_traits = ImplTraits;
};

}  // namespace bex::lockfree
