#pragma once

// Small cache types and a look inside the per-thread cache manager, shared by its tests.

#include <sys/types.h>

#include <cstdint>
#include <thread>
#include <utility>

#include "toolkit/memory/memory_cache_header.h"
#include "toolkit/memory/mpsc_memory_cache.h"
#include "toolkit/memory/per_thread_memory_cache_manager.h"

namespace cache_manager_test {

// Traits of a small heap-backed cache; `Tag` makes a cache type (and so a thread-local pointer) of its own.
template <typename Tag>
struct small_traits {
  using unique = Tag;
  static constexpr std::uint64_t minimum = 256;
  static constexpr std::uint64_t keepLimit = 2048;
  static constexpr std::uint64_t granularity = 128;
  static constexpr std::uint64_t flags = 0;
};

// The manager with its registry open to inspection. Only for a test thread that knows nobody else
// changes the registry at the same time.
template <typename Cache>
class manager_probe : public bex::memory::per_thread_memory_cache_manager<Cache> {
  using base = bex::memory::per_thread_memory_cache_manager<Cache>;

 public:
  bool isRegistered(Cache* cache) const {
    const auto entry = base::_threadMap.find(cache->_threadId);
    return entry != base::_threadMap.end() && entry->second == cache;
  }
  bool isListed(Cache* cache) const { return base::_caches.count(cache) != 0; }
  bool isSetAside(Cache* cache) const { return base::_reapSet.count(cache) != 0; }
  bool isPrivateListed(Cache* cache) const { return base::_privateCaches.count(cache) != 0; }
  std::size_t threadEntryCount() const { return base::_threadMap.size(); }
  std::size_t cacheCount() const { return base::_caches.size(); }
  const typename base::stats& reapedStats() const { return base::_reapedStats; }
  typename base::reap_lock& reapLock() { return base::_reapLock; }
  typename base::map_lock& threadMapLock() { return base::_lock; }
  bex::lock::rw_spin_lock& cachesLock() { return base::_cachesLock; }
};

// Runs `work` on a thread of its own, waits for it to end and returns what it returned. The thread ends
// without a thread end, as an unannounced thread does.
template <typename Work>
auto onNewThread(Work&& work) {
  decltype(work()) result{};
  std::thread thread([&] { result = work(); });
  thread.join();
  return result;
}

// Takes one block of `size` usable bytes from the calling thread's cache and returns its header.
template <typename Cache>
bex::memory::header_type* takeBlock(Cache* cache, std::uint64_t size = 100) {
  std::uint64_t granted = 0;
  bool overflow = false;
  return bex::memory::header_type::headerOf(cache->_get(size, false, granted, overflow));
}

// A thread id source that hands out one fixed id, to replay the kernel's reuse of an ended thread's id.
inline pid_t reusedThreadId() { return 424242; }

}  // namespace cache_manager_test
