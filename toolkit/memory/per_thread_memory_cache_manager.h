#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <set>

#include "toolkit/lock/mutex_lock.h"
#include "toolkit/lock/rw_spin_lock.h"
#include "toolkit/lock/spin_lock.h"
#include "toolkit/memory/cache_stats.h"
#include "toolkit/memory/owner_identity.h"
#include "toolkit/memory/per_thread_memory_cache_manager_stats.h"
#include "toolkit/util/base/worklist.h"
#include "toolkit/util/zarn_string.h"

namespace bex::memory {

// Gives every thread its own memory cache of type `Cache` (an `mpsc_memory_cache`) and keeps the registry
// of all caches of that type, so that taking a block never contends between threads while any thread may
// give any block back.
//
// Life of one thread's cache: made and registered by the thread's first `getCache` (in `_threadMap` and
// `_caches`); deactivated at the thread's end by either `threadTerminate` (emptied once, then in
// `_reapSet` and `_caches`; blocks given back later are freed at once); destroyed by the first `reap`
// that finds every block it handed out back. The byte-out cache's private caches (`createPrivateCache`)
// live in `_privateCaches` instead of `_threadMap` until `destroyPrivateCache` deactivates them the same
// way. The destructor destroys every cache still there, so no block may come back after it.
//
// A thread that ends without a `threadTerminate` keeps its cache registered. The kernel reuses a thread id
// only after its thread has ended, so when a new cache registers under an id that is taken, the cache
// found there is deactivated and set aside for reaping before the new one takes its place.
//
// The thread's pointer (`threadLocalData`) belongs to the cache type, not to a manager, so a process has
// at most one manager per cache type at a time. It carries the generation of the manager it was set by;
// every manager takes a generation no other had, and a pointer of another generation counts as none, so
// a thread never reaches a cache of a destroyed manager when a new manager follows it.
//
// A new cache is stamped with its thread's id (`setThreadIdSource` replaces the kernel's ids for tests) and
// name (`cache_thread_name`, where the server installs the thread monitor's lookup).
//
// Reports: `logStats(name)` (shutdown) and `_logStats`, `logStats()` (on request) write the efficiency
// lines 28-0003, 28-0004 and 28-0005 at level "stats".
//
// Locks, in the order in which they nest: `_lock`, then a cache's own `_lock`, then `_reapLock`, then
// `_cachesLock`; `_reportLock` is taken inside a read hold of `_cachesLock` and nothing inside it. The
// fast path of `getCache` takes none. Every operation may run on any thread at the same time as any
// other, except the destructor, which must follow every use of the manager and its blocks.
template <typename Cache>
class alignas(128) per_thread_memory_cache_manager {
 public:
  using cache_type = Cache;
  // The totals record of one cache type.
  using stats = per_thread_memory_cache_stats;
  // Where a new cache's owner thread id comes from; replaceable so that tests can reuse ids.
  using thread_id_source = pid_t (*)();

  // The calling thread's cache of this type and the generation of the manager that made it; a
  // generation of 0 means none.
  struct thread_local_data {
    Cache* cache = nullptr;
    std::uint64_t generation = 0;
  };

  per_thread_memory_cache_manager();
  // Destroys every cache the manager still holds: live, private and deactivated.
  ~per_thread_memory_cache_manager();

  per_thread_memory_cache_manager(const per_thread_memory_cache_manager&) = delete;
  per_thread_memory_cache_manager& operator=(const per_thread_memory_cache_manager&) = delete;

  // The cache type's display name, the "cache type" of the reports; empty until the owner names it.
  // Name the manager before any report may run.
  const zarn::zarn_string& name() const noexcept { return _name; }
  void setName(const zarn::zarn_string& name) { _name = name; }

  // The calling thread's cache, made and registered on the thread's first call. Never null. After the
  // first call it costs one thread-local read and a compare.
  Cache* getCache() {
    thread_local_data& local = _getThreadLocalData();
    if (local.generation == _generation) [[likely]] {
      return local.cache;
    }
    return _makeThreadCache(local);
  }

  // The calling thread's cache, or null when it has none here; makes none.
  Cache* threadCache() const noexcept {
    const thread_local_data& local = _getThreadLocalData();
    return local.generation == _generation ? local.cache : nullptr;
  }

  // --- Thread end and reaping ---

  // Deactivates `cache` and sets it aside for reaping, provided it is the cache registered under its
  // thread id; anything else (no entry, another cache's entry, a manager being destroyed) leaves it as it
  // is. The caller holds `_lock` (`threadTerminate` does both).
  void __deactivateCache(Cache* cache);

  // For a thread that has ended, from another thread: deactivates the cache registered under its id
  // `threadId`, provided that thread, named by its owner identity `owner` (its `owner_identity::current()`),
  // made it; the id may since have gone to a live thread. The thread's own pointer is left as it is. A
  // thread still running must take and give back no more blocks of that cache: its own returns go to the
  // cache's free list without a lock.
  void threadTerminate(pid_t threadId, owner_identity::identity owner);

  // On a thread about to end: deactivates its cache and forgets it, so that a later `getCache` on the
  // thread makes a new one. Takes no lock when the thread has no cache here.
  void threadTerminate();

  // Destroys every deactivated cache that has all its blocks back, folding its traffic and overflow
  // figures into `_reapedStats`; the others stay for a later call. Takes no lock when nothing is set
  // aside.
  void reap();

  // Deactivated caches not yet destroyed.
  std::uint64_t reapCount() const noexcept { return _reapCount.load(std::memory_order_acquire); }

  // --- Private caches of the byte-out cache ---

  // A new private cache (`makePrivate`) owned by the calling thread, registered in `_privateCaches` and
  // `_caches`, never in `_threadMap`.
  Cache* createPrivateCache();

  // Deactivates a private cache and sets it aside for reaping. Nothing when it is not (or no longer) a
  // private cache of this manager. A deactivated private cache is destroyed once its blocks are back.
  void destroyPrivateCache(Cache* cache);

  // Calls visit(Cache&) for every live cache, thread caches first, then private ones, under `_lock`;
  // `visit` must not call back into the manager.
  template <typename Visit>
  void forEachLiveCache(Visit&& visit);

  // Calls visit(const Cache&) for every cache that exists (live, private or deactivated), in ascending
  // order of address, under `_cachesLock` held for reading; `visit` must not call back into the manager.
  template <typename Visit>
  void forEachCache(Visit&& visit) const;

  // --- Reports ---

  // The shutdown report, with `name` as the cache type: one line per cache (28-0003), then the aggregate
  // (28-0004) that also counts the reaped caches. Nothing for an empty name.
  void logStats(const zarn::zarn_string& name) const;

  // The report on request: `_logStats` under `_cachesLock` held for reading.
  void logStats() const;

  // The report on request with `_name` as the cache type, when at least one cache served a get: the
  // summary (28-0005), the aggregate of the existing caches (28-0004), then one line per cache that
  // served a get, largest byte count first (28-0003). Adds every existing cache's counters into `totals`
  // (leaving its name alone). The caller holds `_cachesLock` for reading. Concurrent calls take turns.
  void _logStats(stats& totals) const;

  // True from construction until the destructor starts.
  bool isRunning() const noexcept { return _running.load(std::memory_order_acquire); }

  // Replaces the thread id source of every manager of this type; null restores the kernel's ids. A
  // cache takes its owner's id when it is made. As with the kernel's ids, threads alive at the same time
  // must have different ids, since a new cache under a taken id sets the older one aside.
  static void setThreadIdSource(thread_id_source source) noexcept;

  static thread_local_data& _getThreadLocalData() noexcept {
    static thread_local thread_local_data threadLocalData;
    return threadLocalData;
  }

 protected:
  using map_lock = lock::spin_lock_impl<unsigned int>;
  using reap_lock = lock::spin_lock_impl<unsigned long>;

  // One cache's snapshot in the report buffer.
  struct stats_entry {
    Cache* cache;
    cache_stats snapshot;
  };

  [[gnu::noinline]] Cache* _makeThreadCache(thread_local_data& local);
  // A new active cache of the calling thread, known to nobody yet.
  Cache* _newCache();
  // Enters a new cache in `_caches`; on failure the cache is destroyed and the error passed on.
  void _addToCaches(Cache* cache);
  // Takes a cache that was never set aside out of `_caches` again and destroys it.
  void _abandon(Cache* cache) noexcept;
  // Under `_lock`: deactivates the cache (emptied once) and puts it in `_reapSet`.
  void _setAside(Cache* cache);
  static void _destroy(Cache* cache) noexcept;
  static pid_t _kernelThreadId();

  // Guards `_threadMap`, `_privateCaches` and `_running`.
  mutable map_lock _lock;
  // Cleared when destruction starts; thread end and private-cache release then do nothing.
  std::atomic<bool> _running{true};
  const std::uint64_t _generation;
  zarn::zarn_string _name;
  // The live cache of each thread, by the thread id stamped into the cache.
  std::map<pid_t, Cache*> _threadMap;
  std::set<Cache*> _privateCaches;

  // Guards `_reapSet`; `_reapCount` mirrors its size for the reaper's unlocked look.
  alignas(128) reap_lock _reapLock;
  std::atomic<std::uint64_t> _reapCount{0};
  std::set<Cache*> _reapSet;

  // Guards `_caches`, `_reapedStats` and the caches' lifetime against the readers of statistics.
  alignas(128) mutable lock::rw_spin_lock _cachesLock;
  // Every cache that exists, ordered by address.
  std::set<Cache*> _caches;
  // The traffic and overflow figures of the reaped caches.
  stats _reapedStats;
  // The report buffer of `_logStats`; keeps its storage between reports.
  mutable worklist<stats_entry> _statsList;
  // Keeps concurrent `_logStats` calls, which share `_statsList`, apart.
  mutable lock::mutex_lock _reportLock;

  static inline std::atomic<thread_id_source> s_threadIdSource{&_kernelThreadId};
};

}  // namespace bex::memory

#include "toolkit/memory/per_thread_memory_cache_manager_impl.h"
