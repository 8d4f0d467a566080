#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>

#include "toolkit/lock/lock_guard.h"
#include "toolkit/lock/rw_lock_guard.h"
#include "toolkit/lock/rw_spin_lock.h"
#include "toolkit/lock/spin_lock.h"
#include "toolkit/memory/owner_identity.h"
#include "toolkit/memory/per_thread_slab_allocator_stats.h"
#include "toolkit/memory/registry_generation.h"
#include "toolkit/util/cached_thread_id.h"

namespace bex::memory {

namespace _per_thread_slab_allocator_detail {

// A new thread-specific key without a destructor, never 0 (0 marks a registry that is not running).
// Ends the process when the thread library has no key left.
pthread_key_t createThreadKey();
void deleteThreadKey(pthread_key_t key) noexcept;

}  // namespace _per_thread_slab_allocator_detail

// Gives every thread its own slab allocator of type `Allocator` and keeps the registry of them, so that
// allocation never contends between threads while any thread may release any block (with the allocator
// type's static `deallocate`).
//
// `Allocator` is `mpsc_slab_allocator<Traits>` (whose `allocate` takes a byte count) or
// `mpsc_fixed_byte_count_slab_allocator<Traits>` (whose `allocate` takes none); this class offers the
// matching `allocate`.
//
// Life of one thread's allocator: made and registered at the thread's first allocation (in `_threadMap`
// and `_allocatorSet`); set aside at the thread's end by either `threadTerminate` (in `_reapSet` and
// `_allocatorSet`); reclaimed, slabs unmapped and record freed, by the first `reap` that finds every block
// it handed out released (in neither). `terminate` ends every allocator whatever its counts, so no block
// may be released after it. A thread that ends without `threadTerminate` keeps its allocator registered;
// when a later thread registers under the same kernel thread id, the old allocator is set aside then.
//
// The thread's record (`threadLocalData`) belongs to the type, not to a registry object: a thread has at
// most one allocator per type. The record carries the generation of the registry it speaks of, and a
// registry takes a fresh generation at construction and at `terminate`; a record of another generation
// counts as "no allocator", so a thread never reaches an allocator of a terminated registry, even when a
// new registry is built where the old one was.
//
// Locks, taken in this order when nested: `_lock`, `_reapLock`, `_allocatorLock`. Allocation takes them
// only when a thread makes its allocator. All operations may run on any thread at the same time, except
// that `terminate` (and destruction) must follow every use of the registry and its blocks.
template <typename Allocator>
class alignas(128) per_thread_slab_allocator {
 public:
  using allocator_type = Allocator;
  // Where a thread's kernel id comes from; replaceable so that tests can reuse ids.
  using thread_id_source = pid_t (*)();

  // The calling thread's record for this allocator type.
  struct threadLocalData {
    std::uint64_t _generation = 0;     // generation of the registry this record speaks of; 0: none
    pid_t _tid = 0;                    // the thread's kernel id, taken when the record was bound
    Allocator* _pAllocator = nullptr;  // the thread's allocator in that registry, or null
  };

  per_thread_slab_allocator()
      : _threadKey(_per_thread_slab_allocator_detail::createThreadKey()), _generation(nextRegistryGeneration()) {}

  // Ends every allocator still held, as `terminate` does.
  ~per_thread_slab_allocator() { terminate(); }

  per_thread_slab_allocator(const per_thread_slab_allocator&) = delete;
  per_thread_slab_allocator& operator=(const per_thread_slab_allocator&) = delete;

  // A block of at least `byteCount` bytes from the calling thread's allocator, made first if the thread
  // has none. Never null.
  void* allocate(std::uint64_t byteCount) requires requires(Allocator& allocator) { allocator.allocate(byteCount); }
  { return _threadAllocator().allocate(byteCount); }

  // One fixed-size block from the calling thread's allocator, made first if the thread has none.
  void* allocate() requires requires(Allocator& allocator) { allocator.allocate(); }
  { return _threadAllocator().allocate(); }

  // Releases a block of any thread's allocator of this type; any thread may call it.
  static void deallocate(void* block) noexcept { Allocator::deallocate(block); }

  // On a thread that will allocate no more from this registry: sets its allocator aside for reaping.
  // Nothing happens when the thread has no allocator here or the registry was terminated.
  void threadTerminate() {
    threadLocalData& record = _getThreadLocalData();
    if (!_isBound(record) || record._pAllocator == nullptr) {
      return;
    }
    Allocator* allocator = record._pAllocator;
    {
      lock::lock_guard<map_lock> guard(_lock);
      if (_threadKey != 0) {
        _setAsideEntryOf(allocator->_tid, allocator);
      }
    }
    record._pAllocator = nullptr;
  }

  // The same, from another thread, for the ended thread with kernel id `tid` and owner identity `owner`
  // (its `owner_identity::current()`). The id may since have gone to a live thread, so the allocator
  // registered under it is set aside only when that very thread made it. The thread's record is left alone.
  void threadTerminate(pid_t tid, owner_identity::identity owner) {
    lock::lock_guard<map_lock> guard(_lock);
    auto entry = _threadMap.find(tid);
    if (entry != _threadMap.end() && entry->second->_ownerIdentity == owner) {
      _setAside(entry->second);
      _threadMap.erase(entry);
    }
  }

  // Reclaims every set-aside allocator whose blocks have all been released; the others stay set aside for
  // a later call. Returns at once, without locking, when nothing is set aside.
  void reap() {
    if (_reapCount.load(std::memory_order_acquire) == 0) {
      return;
    }
    lock::lock_guard<reap_lock> guard(_reapLock);
    for (auto candidate = _reapSet.begin(); candidate != _reapSet.end();) {
      Allocator* allocator = *candidate;
      if (!_allBlocksReleased(*allocator)) {
        ++candidate;
        continue;
      }
      _forget(allocator);
      _destroy(allocator);
      candidate = _reapSet.erase(candidate);
    }
    _reapCount.store(_reapSet.size(), std::memory_order_release);
  }

  // Ends every allocator of the registry, set aside or live, whatever its counts, and deletes the thread
  // key. Threads' records of this registry go stale at once. A second call finds nothing to do.
  void terminate() {
    _generation.store(nextRegistryGeneration(), std::memory_order_release);
    // The statistics forget the allocators before any is freed, so a late reader never walks a freed one.
    {
      lock::write_lock_guard<lock::rw_spin_lock> guard(_allocatorLock);
      _allocatorSet.clear();
    }
    if (_reapCount.load(std::memory_order_acquire) != 0) {
      lock::lock_guard<reap_lock> guard(_reapLock);
      for (Allocator* allocator : _reapSet) {
        _destroy(allocator);
      }
      _reapSet.clear();
      _reapCount.store(0, std::memory_order_release);
    }
    lock::lock_guard<map_lock> guard(_lock);
    for (const auto& [tid, allocator] : _threadMap) {
      _destroy(allocator);
    }
    _threadMap.clear();
    if (_threadKey != 0) {
      _per_thread_slab_allocator_detail::deleteThreadKey(_threadKey);
      _threadKey = 0;
    }
  }

  // The registry's figures: the reclaimed allocators' totals plus the counters of every live allocator,
  // summed under the reader lock so that an allocator being reclaimed counts exactly once.
  per_thread_slab_allocator_stats getStats() const {
    lock::read_lock_guard<lock::rw_spin_lock> guard(_allocatorLock);
    per_thread_slab_allocator_stats stats;
    stats.allocateCount = _reapedAllocateCount;
    stats.deallocateCount = _reapedDeallocateCount;
    for (const Allocator* allocator : _allocatorSet) {
      // Each release is counted after its allocation, so reading the release side first keeps every
      // difference from going below zero.
      const std::uint64_t deallocateCount = allocator->deallocateCount();
      const std::uint64_t deallocateByteCount = allocator->deallocateByteCount();
      const std::uint64_t munmapByteCount = allocator->_munmapByteCount.load();
      stats.allocateCount += allocator->_allocateCount.load();
      stats.deallocateCount += deallocateCount;
      stats.byteCount += allocator->_allocateByteCount.load() - deallocateByteCount;
      stats.mappedByteCount += allocator->_mmapByteCount.load() - munmapByteCount;
    }
    return stats;
  }

  // The calling thread's allocator in this registry, or null; it does not make one.
  Allocator* threadAllocator() const noexcept {
    const threadLocalData& record = _getThreadLocalData();
    return _isBound(record) ? record._pAllocator : nullptr;
  }

  // Allocators not yet reclaimed, live or set aside.
  std::size_t allocatorCount() const {
    lock::read_lock_guard<lock::rw_spin_lock> guard(_allocatorLock);
    return _allocatorSet.size();
  }

  // Allocators set aside and not yet reclaimed.
  std::uint64_t reapCount() const noexcept { return _reapCount.load(std::memory_order_acquire); }

  // True from construction until `terminate`.
  bool isRunning() const {
    lock::lock_guard<map_lock> guard(_lock);
    return _threadKey != 0;
  }

  // Replaces the source of kernel thread ids for every registry of this type; null restores `gettid`.
  // A thread takes its id when its record is bound to a registry, so set this before threads use one.
  static void setThreadIdSource(thread_id_source source) noexcept {
    s_threadIdSource.store(source != nullptr ? source : &_kernelThreadId, std::memory_order_release);
  }

  static threadLocalData& _getThreadLocalData() noexcept { return s_threadLocalData; }

 private:
  using map_lock = lock::spin_lock_impl<unsigned int>;
  using reap_lock = lock::spin_lock_impl<unsigned long>;

  static pid_t _kernelThreadId() { return bex::cachedThreadId(); }

  bool _isBound(const threadLocalData& record) const noexcept {
    return record._generation == _generation.load(std::memory_order_acquire);
  }

  Allocator& _threadAllocator() {
    threadLocalData& record = _getThreadLocalData();
    if (record._pAllocator != nullptr && _isBound(record)) [[likely]] {
      return *record._pAllocator;
    }
    return _makeThreadAllocator(record);
  }

  // Binds the thread's record to this registry, makes its allocator and registers it.
  [[gnu::noinline]] Allocator& _makeThreadAllocator(threadLocalData& record) {
    if (!_isBound(record)) {
      record._generation = _generation.load(std::memory_order_acquire);
      record._tid = s_threadIdSource.load(std::memory_order_acquire)();
      record._pAllocator = nullptr;
    }
    Allocator* allocator = Allocator::create(this, record._tid);
    // Known to the statistics before any thread can find it by id, so that no path sets aside, and so
    // reclaims, an allocator the registry does not list yet.
    {
      lock::write_lock_guard<lock::rw_spin_lock> guard(_allocatorLock);
      _allocatorSet.insert(allocator);
    }
    {
      lock::lock_guard<map_lock> guard(_lock);
      auto [entry, inserted] = _threadMap.try_emplace(record._tid, allocator);
      if (!inserted) {
        // Kernel ids are reused only after their thread has ended: the entry belongs to a thread that
        // ended without `threadTerminate` (or to this thread in a registry it has since left).
        _setAside(entry->second);
        entry->second = allocator;
      }
      if (_threadKey != 0) {
        pthread_setspecific(_threadKey, allocator);
      }
    }
    record._pAllocator = allocator;
    return *allocator;
  }

  // Under `_lock`: moves the allocator registered for `tid` to the reap set, provided it is `allocator`
  // (a newer thread with the same id may have replaced it, and its allocator is not ours to set aside).
  void _setAsideEntryOf(pid_t tid, Allocator* allocator) {
    auto entry = _threadMap.find(tid);
    if (entry != _threadMap.end() && entry->second == allocator) {
      _setAside(allocator);
      _threadMap.erase(entry);
    }
  }

  // Under `_lock`: adds the allocator to the reap set.
  void _setAside(Allocator* allocator) {
    lock::lock_guard<reap_lock> guard(_reapLock);
    _reapSet.insert(allocator);
    _reapCount.store(_reapSet.size(), std::memory_order_release);
  }

  // A release counts itself (owner or shared part) as its very last access to the allocator and its slab,
  // so once the acquiring reads balance the allocations nobody touches the allocator any more.
  static bool _allBlocksReleased(const Allocator& allocator) noexcept {
    const std::uint64_t allocateCount = allocator._allocateCount.load();
    return allocator.deallocateCount() == allocateCount;
  }

  // Under `_reapLock`: folds the allocator's counts into the totals and drops it from the statistics in
  // one step, so a reader sees it either live or in the totals.
  void _forget(Allocator* allocator) {
    lock::write_lock_guard<lock::rw_spin_lock> guard(_allocatorLock);
    _reapedAllocateCount += allocator->_allocateCount.load();
    _reapedDeallocateCount += allocator->deallocateCount();
    _allocatorSet.erase(allocator);
  }

  // Unmaps every slab of the allocator (`_internalTerminate`), then frees its slab set and record.
  static void _destroy(Allocator* allocator) noexcept { Allocator::destroy(allocator); }

  mutable map_lock _lock;
  pthread_key_t _threadKey;
  std::map<pid_t, Allocator*> _threadMap;
  reap_lock _reapLock;
  std::atomic<std::uint64_t> _reapCount{0};
  std::set<Allocator*> _reapSet;
  mutable lock::rw_spin_lock _allocatorLock;
  std::set<Allocator*> _allocatorSet;
  std::uint64_t _reapedAllocateCount = 0;
  std::uint64_t _reapedDeallocateCount = 0;
  std::atomic<std::uint64_t> _generation;

  static inline std::atomic<thread_id_source> s_threadIdSource{&_kernelThreadId};
  static inline thread_local threadLocalData s_threadLocalData;
};

}  // namespace bex::memory
