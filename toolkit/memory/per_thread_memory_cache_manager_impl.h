#pragma once

// The operations of per_thread_memory_cache_manager; included at the end of its header.

#include <algorithm>
#include <new>
#include <utility>

#include "toolkit/lock/lock_guard.h"
#include "toolkit/lock/rw_lock_guard.h"
#include "toolkit/memory/allocate.h"
#include "toolkit/memory/memory_cache_report.h"
#include "toolkit/memory/mpsc_memory_cache_thread_name.h"
#include "toolkit/memory/registry_generation.h"
#include "toolkit/util/cached_thread_id.h"

namespace bex::memory {

template <typename Cache>
per_thread_memory_cache_manager<Cache>::per_thread_memory_cache_manager() : _generation(nextRegistryGeneration()) {}

template <typename Cache>
per_thread_memory_cache_manager<Cache>::~per_thread_memory_cache_manager() {
  {
    lock::lock_guard<map_lock> guard(_lock);
    _running.store(false, std::memory_order_release);
    _threadMap.clear();
    _privateCaches.clear();
  }
  {
    lock::lock_guard<reap_lock> guard(_reapLock);
    _reapSet.clear();
    _reapCount.store(0, std::memory_order_release);
  }
  // `_caches` holds every cache of the three sets above, so destroying its members destroys each once.
  lock::write_lock_guard<lock::rw_spin_lock> guard(_cachesLock);
  for (Cache* cache : _caches) {
    _destroy(cache);
  }
  _caches.clear();
}

template <typename Cache>
Cache* per_thread_memory_cache_manager<Cache>::_makeThreadCache(thread_local_data& local) {
  Cache* cache = _newCache();
  _addToCaches(cache);
  try {
    lock::lock_guard<map_lock> guard(_lock);
    auto [entry, inserted] = _threadMap.try_emplace(cache->_threadId, cache);
    if (!inserted) {
      // The id's earlier thread ended without a thread end: its cache would otherwise stay registered,
      // unreaped, for the life of the manager.
      _setAside(entry->second);
      entry->second = cache;
    }
  } catch (...) {
    _abandon(cache);
    throw;
  }
  local.cache = cache;
  local.generation = _generation;
  return cache;
}

template <typename Cache>
Cache* per_thread_memory_cache_manager<Cache>::_newCache() {
  void* memory = aligned::allocate(sizeof(Cache));
  try {
    const pid_t threadId = s_threadIdSource.load(std::memory_order_acquire)();
    return ::new (memory) Cache(this, threadId, cache_thread_name::current());
  } catch (...) {
    aligned::deallocate(memory);
    throw;
  }
}

template <typename Cache>
void per_thread_memory_cache_manager<Cache>::_addToCaches(Cache* cache) {
  try {
    lock::write_lock_guard<lock::rw_spin_lock> guard(_cachesLock);
    _caches.insert(cache);
  } catch (...) {
    _destroy(cache);
    throw;
  }
}

template <typename Cache>
void per_thread_memory_cache_manager<Cache>::_abandon(Cache* cache) noexcept {
  {
    lock::write_lock_guard<lock::rw_spin_lock> guard(_cachesLock);
    _caches.erase(cache);
  }
  _destroy(cache);
}

template <typename Cache>
void per_thread_memory_cache_manager<Cache>::_setAside(Cache* cache) {
  cache->deactivate();
  lock::lock_guard<reap_lock> guard(_reapLock);
  _reapSet.insert(cache);
  _reapCount.store(_reapSet.size(), std::memory_order_release);
}

template <typename Cache>
void per_thread_memory_cache_manager<Cache>::_destroy(Cache* cache) noexcept {
  cache->~Cache();
  aligned::deallocate(cache);
}

template <typename Cache>
pid_t per_thread_memory_cache_manager<Cache>::_kernelThreadId() {
  return cachedThreadId();
}

template <typename Cache>
void per_thread_memory_cache_manager<Cache>::setThreadIdSource(thread_id_source source) noexcept {
  s_threadIdSource.store(source != nullptr ? source : &_kernelThreadId, std::memory_order_release);
}

template <typename Cache>
void per_thread_memory_cache_manager<Cache>::__deactivateCache(Cache* cache) {
  if (!_running.load(std::memory_order_acquire)) {
    return;
  }
  const auto entry = _threadMap.find(cache->_threadId);
  // Another cache under the id is a newer thread's, which this call must not take away.
  if (entry == _threadMap.end() || entry->second != cache) {
    return;
  }
  _setAside(cache);
  _threadMap.erase(entry);
}

template <typename Cache>
void per_thread_memory_cache_manager<Cache>::threadTerminate(pid_t threadId, owner_identity::identity owner) {
  lock::lock_guard<map_lock> guard(_lock);
  const auto entry = _threadMap.find(threadId);
  if (entry != _threadMap.end() && entry->second->isOwnedBy(owner)) {
    __deactivateCache(entry->second);
  }
}

template <typename Cache>
void per_thread_memory_cache_manager<Cache>::threadTerminate() {
  thread_local_data& local = _getThreadLocalData();
  if (local.generation != _generation) {
    return;
  }
  {
    lock::lock_guard<map_lock> guard(_lock);
    __deactivateCache(local.cache);
  }
  local = thread_local_data{};
}

template <typename Cache>
void per_thread_memory_cache_manager<Cache>::reap() {
  if (_reapCount.load(std::memory_order_acquire) == 0) {
    return;
  }
  lock::lock_guard<reap_lock> guard(_reapLock);
  for (auto candidate = _reapSet.begin(); candidate != _reapSet.end();) {
    Cache* cache = *candidate;
    // A return counts its put as its very last touch of the cache (release); the acquiring read here
    // therefore proves that no return is still at work on it.
    if (!cache->isReapable()) {
      ++candidate;
      continue;
    }
    cache_stats snapshot;
    cache->getStats(snapshot);
    {
      lock::write_lock_guard<lock::rw_spin_lock> cachesGuard(_cachesLock);
      _reapedStats.addReaped(snapshot);
      _caches.erase(cache);
    }
    _destroy(cache);
    candidate = _reapSet.erase(candidate);
  }
  _reapCount.store(_reapSet.size(), std::memory_order_release);
}

template <typename Cache>
Cache* per_thread_memory_cache_manager<Cache>::createPrivateCache() {
  Cache* cache = _newCache();
  cache->makePrivate();
  _addToCaches(cache);
  try {
    lock::lock_guard<map_lock> guard(_lock);
    _privateCaches.insert(cache);
  } catch (...) {
    _abandon(cache);
    throw;
  }
  return cache;
}

template <typename Cache>
void per_thread_memory_cache_manager<Cache>::destroyPrivateCache(Cache* cache) {
  lock::lock_guard<map_lock> guard(_lock);
  if (!_running.load(std::memory_order_acquire)) {
    return;
  }
  const auto entry = _privateCaches.find(cache);
  if (entry == _privateCaches.end()) {
    return;
  }
  _setAside(cache);
  _privateCaches.erase(entry);
}

template <typename Cache>
template <typename Visit>
void per_thread_memory_cache_manager<Cache>::forEachLiveCache(Visit&& visit) {
  lock::lock_guard<map_lock> guard(_lock);
  for (const auto& [threadId, cache] : _threadMap) {
    visit(*cache);
  }
  for (Cache* cache : _privateCaches) {
    visit(*cache);
  }
}

template <typename Cache>
template <typename Visit>
void per_thread_memory_cache_manager<Cache>::forEachCache(Visit&& visit) const {
  lock::read_lock_guard<lock::rw_spin_lock> guard(_cachesLock);
  for (const Cache* cache : _caches) {
    visit(*cache);
  }
}

template <typename Cache>
void per_thread_memory_cache_manager<Cache>::logStats(const zarn::zarn_string& name) const {
  if (name.empty()) {
    return;
  }
  lock::read_lock_guard<lock::rw_spin_lock> guard(_cachesLock);
  for (const Cache* cache : _caches) {
    cache_stats snapshot;
    cache->getStats(snapshot);
    stats figures;
    figures.add(snapshot);
    memory_cache_report::logCacheLine(name, cache->_threadName, figures);
  }
  stats totals = _reapedStats;
  totals.name = _name;
  for (const Cache* cache : _caches) {
    cache_stats snapshot;
    cache->getStats(snapshot);
    totals.add(snapshot);
  }
  memory_cache_report::logAggregateLine(name, totals);
}

template <typename Cache>
void per_thread_memory_cache_manager<Cache>::logStats() const {
  lock::read_lock_guard<lock::rw_spin_lock> guard(_cachesLock);
  stats totals;
  _logStats(totals);
}

template <typename Cache>
void per_thread_memory_cache_manager<Cache>::_logStats(stats& totals) const {
  lock::lock_guard<lock::mutex_lock> reportGuard(_reportLock);
  _statsList.clear();
  stats local;
  for (Cache* cache : _caches) {
    cache_stats snapshot;
    cache->getStats(snapshot);
    if (snapshot.getCount != 0) {
      _statsList.push_back(stats_entry{cache, snapshot});
    }
    local.add(snapshot);
    totals.add(snapshot);
  }
  if (_statsList.empty()) {
    return;
  }
  memory_cache_report::logRequestSummary(_name, _statsList.size(), local.byteCount);
  memory_cache_report::logAggregateLine(_name, local);
  std::sort(_statsList.begin(), _statsList.end(), [](const stats_entry& left, const stats_entry& right) {
    return left.snapshot.byteCount > right.snapshot.byteCount;
  });
  for (const stats_entry& entry : _statsList) {
    stats figures;
    figures.add(entry.snapshot);
    memory_cache_report::logCacheLine(_name, entry.cache->_threadName, figures);
  }
}

}  // namespace bex::memory
