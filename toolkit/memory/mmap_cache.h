#pragma once

#include <atomic>
#include <cstdint>

#include "toolkit/lockfree/mpmc_queue.h"
#include "toolkit/lockfree/mpmc_queue_traits.h"
#include "toolkit/memory/mmap_impl.h"

namespace bex::memory {

// Defers unmapping during a query-processing transaction and hands the deferred mappings out again to
// later requests of exactly the same length, so that back-to-back queries do not map and unmap their
// large result buffers each time. The SOW query engine owns one and installs `mmapImpl()` on its query
// threads' byte-out caches; it opens a transaction while it processes queries and closes it when idle.
//
// Any thread may map, unmap, open, close or drain at once: the state changes by compare-and-swap and
// the queue is multi-producer, multi-consumer.
class mmap_cache {
 public:
  // One deferred mapping.
  struct cached_mmap {
    void* address = nullptr;
    std::uint64_t length = 0;
  };
  using queue_type = lockfree::mpmc_queue<lockfree::mpmc_queue_traits<cached_mmap, 1024, 8, false, true>>;

  static constexpr std::uint64_t kIdle = 0;
  static constexpr std::uint64_t kCaching = 1;  // a transaction is open: unmaps are queued
  static constexpr std::uint64_t kDraining = 2;

  mmap_cache() = default;
  // Unmaps every queued mapping.
  ~mmap_cache();

  mmap_cache(const mmap_cache&) = delete;
  mmap_cache& operator=(const mmap_cache&) = delete;

  // Idle -> caching; true when this call opened it (an open transaction stays open).
  bool openTransaction() noexcept;
  // Caching -> draining, unmaps every queued mapping, then idle. Nothing when no transaction is open.
  void closeTransaction();

  // A mapping of `length` bytes: while caching, the first queued mapping of exactly that length
  // (queued mappings of other lengths popped on the way are unmapped); otherwise, or when none fits,
  // a fresh one. Never null.
  void* map(std::uint64_t length, int flags);
  // While caching, queues the mapping for reuse; otherwise unmaps it at once.
  void unmap(void* address, std::uint64_t length);

  // Pops and unmaps every queued mapping; the state is left as it is.
  void _drainQueue();

  // A map/unmap pair that goes through this cache; the cache must outlive every user of the pair.
  mmap_impl mmapImpl();

  std::uint64_t state() const noexcept { return _state.load(std::memory_order_acquire); }
  std::uint64_t freshCount() const noexcept { return _mmapCount.load(std::memory_order_relaxed); }
  std::uint64_t unmappedCount() const noexcept { return _munmapCount.load(std::memory_order_relaxed); }
  std::uint64_t reuseCount() const noexcept { return _reuseCount.load(std::memory_order_relaxed); }
  std::uint64_t queuedCount() const noexcept { return _queuedCount.load(std::memory_order_relaxed); }
  std::uint64_t queueSize() const noexcept { return _queue.size(); }

 private:
  void _unmapNow(void* address, std::uint64_t length);

  std::atomic<std::uint64_t> _state{kIdle};
  // Fresh mappings made by `map`.
  std::atomic<std::uint64_t> _mmapCount{0};
  // Unmappings performed: immediate, mismatched on reuse, and drained.
  std::atomic<std::uint64_t> _munmapCount{0};
  // Mappings handed out again from the queue.
  std::atomic<std::uint64_t> _reuseCount{0};
  // Mappings queued for reuse.
  std::atomic<std::uint64_t> _queuedCount{0};
  alignas(128) queue_type _queue;
};

}  // namespace bex::memory
