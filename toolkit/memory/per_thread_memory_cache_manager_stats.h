#pragma once

#include <cstdint>

#include "toolkit/memory/cache_stats.h"
#include "toolkit/util/zarn_string.h"

namespace bex::memory {

// The totals of a set of memory caches of one type: the same twelve counters as one cache's `cache_stats`,
// each summed over the caches concerned, and the name of the type they belong to (may stay empty).
//
// The per-thread cache manager keeps one for the caches it has reaped and builds others for its reports;
// statistics readers sum into one. A plain record: whoever fills it serialises access.
struct per_thread_memory_cache_stats {
  zarn::zarn_string name;
  std::uint64_t byteCount = 0;
  std::uint64_t allocationCount = 0;
  std::uint64_t evictionCount = 0;
  std::uint64_t hitCount = 0;
  std::uint64_t getCount = 0;
  std::uint64_t putCount = 0;
  std::uint64_t overflowGetByteCount = 0;
  std::uint64_t overflowPutByteCount = 0;
  std::uint64_t overflowActiveByteCount = 0;
  std::uint64_t overflowMappedByteCount = 0;
  std::uint64_t overflowGetCount = 0;
  std::uint64_t overflowPutCount = 0;

  // Adds every counter of one cache.
  void add(const cache_stats& cache) noexcept {
    byteCount += cache.byteCount;
    allocationCount += cache.allocationCount;
    evictionCount += cache.evictionCount;
    addReaped(cache);
  }

  // Adds what outlives a reaped cache: its traffic (hits, gets, puts) and its overflow figures. Its bytes,
  // allocations and evictions describe memory that went with it, so they stay out.
  void addReaped(const cache_stats& cache) noexcept {
    hitCount += cache.hitCount;
    getCount += cache.getCount;
    putCount += cache.putCount;
    overflowGetByteCount += cache.overflowGetByteCount;
    overflowPutByteCount += cache.overflowPutByteCount;
    overflowActiveByteCount += cache.overflowActiveByteCount;
    overflowMappedByteCount += cache.overflowMappedByteCount;
    overflowGetCount += cache.overflowGetCount;
    overflowPutCount += cache.overflowPutCount;
  }
};

}  // namespace bex::memory
