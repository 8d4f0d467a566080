#pragma once

#include "toolkit/lock/rw_lock_guard.h"
#include "toolkit/lock/rw_spin_lock.h"
#include "toolkit/memory/mpsc_memory_cache.h"
#include "toolkit/memory/per_thread_memory_cache_manager.h"
#include "zarn/memory/zarn_memory_cache_stats.h"

namespace zarn {

// The per-thread manager of one named cache of the memory cache manager (one instance per `Tag`), with the
// statistics query the server's statistics component reads. Adds no state to the toolkit's manager.
template <typename Tag, typename Traits>
class zarn_per_thread_memory_cache_manager
    : public bex::memory::per_thread_memory_cache_manager<bex::memory::mpsc_memory_cache<Traits>> {
  using base = bex::memory::per_thread_memory_cache_manager<bex::memory::mpsc_memory_cache<Traits>>;

 public:
  using tag_type = Tag;
  using traits_type = Traits;
  using typename base::cache_type;

  // Fills every field of `record` but `type`: the display name, the traffic of the reaped caches plus that
  // of every existing cache, and the bytes, allocations and evictions of the existing caches. Read under
  // the reader side of `_cachesLock`, so a cache being reaped counts either as existing or as reaped,
  // never both; the counters themselves move while they are read.
  void getStats(zarn_memory_cache_stats& record) const {
    std::uint64_t byteCount = 0;
    std::uint64_t allocationCount = 0;
    std::uint64_t evictionCount = 0;
    std::uint64_t hitCount;
    std::uint64_t getCount;
    std::uint64_t overflowMappedByteCount;
    {
      bex::lock::read_lock_guard<bex::lock::rw_spin_lock> guard(this->_cachesLock);
      record.name = this->_name;
      hitCount = this->_reapedStats.hitCount;
      getCount = this->_reapedStats.getCount;
      overflowMappedByteCount = this->_reapedStats.overflowMappedByteCount;
      for (const cache_type* cache : this->_caches) {
        byteCount += cache->_byteCount.load(std::memory_order_relaxed);
        allocationCount += cache->_allocationCount.load(std::memory_order_relaxed);
        evictionCount += cache->_evictionCount.load(std::memory_order_relaxed);
        hitCount += cache->_hitCount.load(std::memory_order_relaxed);
        getCount += cache->_getCount.load(std::memory_order_relaxed);
        if (cache->isOverflowEnabled() || cache->isFixedOverflow()) {
          bex::memory::cache_stats snapshot;
          cache->getStats(snapshot);
          overflowMappedByteCount += snapshot.overflowMappedByteCount;
        }
      }
    }
    record.byteCount = byteCount;
    record.allocationCount = allocationCount;
    record.evictionCount = evictionCount;
    record.hitCount = hitCount;
    record.getCount = getCount;
    record.efficiency = getCount == 0 ? 0.0 : static_cast<double>(hitCount) / static_cast<double>(getCount);
    record.cachedCount = allocationCount - evictionCount;
    record.overflowMappedByteCount = overflowMappedByteCount;
  }
};

}  // namespace zarn
