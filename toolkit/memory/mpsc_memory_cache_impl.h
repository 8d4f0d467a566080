#pragma once

// The bodies of mpsc_memory_cache's members; included by mpsc_memory_cache.h only.

#include "toolkit/memory/allocate.h"
#include "toolkit/util/system/abort.h"
#include "toolkit/util/system/system.h"
#include "toolkit/util/system/system_memory.h"

namespace bex::memory {

namespace _memory_cache_detail {

// Requests above this cannot be rounded without wrapping; no block could hold them anyway.
inline constexpr std::uint64_t kMaxRequest = std::uint64_t{1} << 62;

inline std::uint64_t roundUp(std::uint64_t value, std::uint64_t granularity) noexcept {
  return (value + granularity - 1) & ~(granularity - 1);
}

inline std::uint64_t pageRound(std::uint64_t byteCount) noexcept {
  return (byteCount + bex::system::pageMask()) & ~bex::system::pageMask();
}

// Owner-only counters: a plain load and store, no locked instruction.
inline void bump(std::atomic<std::uint64_t>& counter) noexcept {
  counter.store(counter.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

}  // namespace _memory_cache_detail

template <memory_cache_traits Traits>
mpsc_memory_cache<Traits>::mpsc_memory_cache(void* manager, std::int32_t threadId, const zarn::zarn_string& threadName)
    : _manager(manager), _threadId(threadId), _threadName(threadName) {}

template <memory_cache_traits Traits>
mpsc_memory_cache<Traits>::~mpsc_memory_cache() {
  _lock.lock();
  __clear();
  _lock.unlock();
}

template <memory_cache_traits Traits>
std::uint64_t mpsc_memory_cache<Traits>::neededTotal(std::uint64_t size) const noexcept {
  if (size > _memory_cache_detail::kMaxRequest) [[unlikely]] {
    bex::system::abort("allocate failed: out of memory");
  }
  const std::uint64_t total = size + kHeaderByteCount;
  return total < _minAllocationByteCount ? _minAllocationByteCount : _memory_cache_detail::roundUp(total, kGranularity);
}

template <memory_cache_traits Traits>
std::uint64_t mpsc_memory_cache<Traits>::overflowTotal(std::uint64_t size) noexcept {
  if (size > _memory_cache_detail::kMaxRequest) [[unlikely]] {
    bex::system::abort("allocate failed: out of memory");
  }
  return _memory_cache_detail::roundUp(size + kHeaderByteCount, overflow_allocator::kBlockGranularity);
}

// The common case inline: nothing evicted waits and the free list's head fits. Anything else goes to
// `_getSlow`, which starts over with the eviction stack and so decides exactly as if called directly.
template <memory_cache_traits Traits>
void* mpsc_memory_cache<Traits>::_get(std::uint64_t size, bool allowOverflow, std::uint64_t& outSize,
                                      bool& outIsOverflow) {
  header_type* head = _freeList.load(std::memory_order_relaxed);
  if (head != nullptr && _evictStack.load(std::memory_order_relaxed) == nullptr &&
      size <= _memory_cache_detail::kMaxRequest && head->totalByteCount() >= neededTotal(size)) [[likely]] {
    _freeList.store(link::next(head), std::memory_order_relaxed);
    _countGet(true);
    return _hand(head, outSize, outIsOverflow);
  }
  return _getSlow(size, allowOverflow, outSize, outIsOverflow);
}

template <memory_cache_traits Traits>
void* mpsc_memory_cache<Traits>::_getSlow(std::uint64_t size, bool allowOverflow, std::uint64_t& outSize,
                                          bool& outIsOverflow) {
  const std::uint64_t needed = neededTotal(size);
  if (_evictStack.load(std::memory_order_relaxed) != nullptr) {
    if (header_type* candidate = _takeEvicted(needed)) {
      _countGet(true);
      _evictionCount.fetch_sub(1, std::memory_order_relaxed);
      _byteCount.fetch_add(candidate->totalByteCount(), std::memory_order_relaxed);
      return _hand(candidate, outSize, outIsOverflow);
    }
  }
  if (header_type* head = _takeFreeListHead()) {
    if (head->totalByteCount() >= needed) {
      _countGet(true);
      return _hand(head, outSize, outIsOverflow);
    }
    _dropCounted(head);
  }
  header_type* block;
  std::uint64_t total;
  if (allowOverflow && _downgraded.load(std::memory_order_relaxed) == 0 &&
      _byteCount.load(std::memory_order_relaxed) + needed > kByteLimit) {
    total = overflowTotal(size);
    block = _overflow.allocate(total, _byteCount);
  } else {
    total = needed;
    block = _newBlock(total);
  }
  _complete(block, total);
  return _hand(block, outSize, outIsOverflow);
}

template <memory_cache_traits Traits>
void* mpsc_memory_cache<Traits>::_getOverflow(std::uint64_t size, std::uint64_t& outSize) {
  const std::uint64_t total = overflowTotal(size);
  header_type* block = _overflow.allocate(total, _byteCount);
  _complete(block, total);
  bool isOverflow;
  return _hand(block, outSize, isOverflow);
}

template <memory_cache_traits Traits>
void mpsc_memory_cache<Traits>::put(header_type* block) {
  if (ownerOf(block)->_putTxThread.load(std::memory_order_relaxed) == 0) [[likely]] {
    _put(block);
    return;
  }
  _putWithTransactionOpen(block);
}

template <memory_cache_traits Traits>
void mpsc_memory_cache<Traits>::_putWithTransactionOpen(header_type* block) {
  mpsc_memory_cache* target = ownerOf(block);
  const pthread_t holder = target->_putTxThread.load(std::memory_order_relaxed);
  if (holder != 0 && ::pthread_equal(holder, ::pthread_self()) && !block->isOverflow() && block->size <= kKeepLimit &&
      target->_byteCount.load(std::memory_order_relaxed) + block->size <= kByteLimit) {
    target->_txPut(block);
    return;
  }
  _put(block);
}

template <memory_cache_traits Traits>
void mpsc_memory_cache<Traits>::_put(header_type* block) {
  mpsc_memory_cache* cache = ownerOf(block);
  if (cache->_keepsOnOwnerPath(block)) [[likely]] {
    cache->_ownerPut(block);
    return;
  }
  _sharedPut(cache, block);
}

// On the owner, active, and the block would be kept: the same decision as the shared path's, minus the
// put stack.
template <memory_cache_traits Traits>
bool mpsc_memory_cache<Traits>::_keepsOnOwnerPath(const header_type* block) const noexcept {
  return isOwnedByCallingThread() && !block->isOverflow() && block->size <= kKeepLimit &&
         _active.load(std::memory_order_acquire) != 0 &&
         _byteCount.load(std::memory_order_relaxed) + block->size <= kByteLimit;
}

// Only the owner changes `_freeList` while the cache is active (class comment), so a plain load and
// store push the block; the count comes last, as on every return path.
template <memory_cache_traits Traits>
void mpsc_memory_cache<Traits>::_ownerPut(header_type* block) noexcept {
  link::setNext(block, _freeList.load(std::memory_order_relaxed));
  _freeList.store(block, std::memory_order_relaxed);
  _ownerPutCount.store(_ownerPutCount.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

template <memory_cache_traits Traits>
void mpsc_memory_cache<Traits>::_sharedPut(mpsc_memory_cache* cache, header_type* block) {
  if (block->isOverflow()) {
    cache->_overflow.release(block, cache->_byteCount);
  } else if (cache->_active.load(std::memory_order_acquire) == 0) {
    cache->_lock.lock();
    cache->_dropCounted(block);
    cache->__clear();
    cache->_lock.unlock();
  } else if (block->size > kKeepLimit || cache->_byteCount.load(std::memory_order_relaxed) + block->size > kByteLimit) {
    cache->_evict(block);
  } else {
    cache->_pushPutStack(block, block);
  }
  cache->_countPuts(1);
}

template <memory_cache_traits Traits>
void mpsc_memory_cache<Traits>::__clear() {
  while (header_type* block = _popEvicted()) {
    _free(block);
  }
  header_type* block = _freeList.exchange(nullptr, std::memory_order_acquire);
  while (block != nullptr) {
    header_type* next = link::next(block);
    _dropCounted(block);
    block = next;
  }
  if (!_putTx.empty()) {
    // Chains exist only inside an open transaction, which keeps the cache from being reaped until its
    // end_put_tx: counting before `_lock` is released is safe here.
    for (put_tx_data& entry : _putTx) {
      if (const std::uint64_t drained = _drainEntry(entry)) {
        entry.cache->_countPuts(drained);
      }
    }
    _putTx.clear();
  }
  _lastPutTx = nullptr;
  block = _putStack.exchange(nullptr, std::memory_order_acquire);
  while (block != nullptr) {
    header_type* next = link::next(block);
    _dropCounted(block);
    block = next;
  }
}

template <memory_cache_traits Traits>
bool mpsc_memory_cache<Traits>::start_put_tx() noexcept {
  if (isPrivate()) {
    return false;
  }
  pthread_t none = 0;
  return _putTxThread.compare_exchange_strong(none, ::pthread_self());
}

template <memory_cache_traits Traits>
void mpsc_memory_cache<Traits>::end_put_tx() {
  const pthread_t holder = _putTxThread.load(std::memory_order_relaxed);
  if (holder == 0 || !::pthread_equal(holder, ::pthread_self())) {
    return;
  }
  _lock.lock();
  for (put_tx_data& entry : _putTx) {
    _flushEntry(entry);
  }
  _lastPutTx = nullptr;
  _putTx.clear();
  _lock.unlock();
  // Only the holder changes the word away from itself, so closing last is safe; it keeps the cache
  // from looking reapable while the chains are still being handed over.
  _putTxThread.store(0, std::memory_order_release);
}

template <memory_cache_traits Traits>
bool mpsc_memory_cache<Traits>::deactivate() {
  unsigned char active = 1;
  if (!_active.compare_exchange_strong(active, 0)) {
    return false;
  }
  _lock.lock();
  __clear();
  _lock.unlock();
  return true;
}

template <memory_cache_traits Traits>
bool mpsc_memory_cache<Traits>::isReapable() const noexcept {
  // The put count is read first, with acquire: once it matches, every return it counts has finished
  // with the cache. An open put transaction still holds the cache for its owner's end_put_tx.
  const std::uint64_t putCount =
      _putCount.load(std::memory_order_acquire) + _ownerPutCount.load(std::memory_order_acquire);
  return _active.load(std::memory_order_acquire) == 0 && _putTxThread.load(std::memory_order_acquire) == 0 &&
         putCount == _getCount.load(std::memory_order_relaxed);
}

template <memory_cache_traits Traits>
void mpsc_memory_cache<Traits>::getStats(cache_stats& stats) const noexcept {
  stats.allocationCount = _allocationCount.load(std::memory_order_relaxed);
  stats.evictionCount = _evictionCount.load(std::memory_order_relaxed);
  stats.getCount = _getCount.load(std::memory_order_relaxed);
  stats.putCount = putCount();
  stats.hitCount = _hitCount.load(std::memory_order_relaxed);
  stats.byteCount = _byteCount.load(std::memory_order_relaxed);
  if (isOverflowEnabled() || isFixedOverflow()) {
    stats.overflowGetByteCount = _overflow.getByteCount();
    stats.overflowPutByteCount = _overflow.putByteCount();
    stats.overflowActiveByteCount = stats.overflowGetByteCount - stats.overflowPutByteCount;
    stats.overflowMappedByteCount = _overflow.mappedByteCount() - _overflow.unmappedByteCount();
    stats.overflowGetCount = _overflow.getBlockCount();
    stats.overflowPutCount = _overflow.putBlockCount();
  } else {
    stats.overflowGetByteCount = 0;
    stats.overflowPutByteCount = 0;
    stats.overflowActiveByteCount = 0;
    stats.overflowMappedByteCount = 0;
    stats.overflowGetCount = 0;
    stats.overflowPutCount = 0;
  }
}

template <memory_cache_traits Traits>
void mpsc_memory_cache<Traits>::setFixedOverflow(std::uint64_t slabByteCount) noexcept {
  _fixedOverflow.store(1, std::memory_order_relaxed);
  if (slabByteCount != 0) {
    _overflow.setSlabByteCount(slabByteCount);
  }
}

template <memory_cache_traits Traits>
bool mpsc_memory_cache<Traits>::downgrade() noexcept {
  return isDowngradeEnabled() && _swapFlag(_downgraded, 0, 1);
}

template <memory_cache_traits Traits>
bool mpsc_memory_cache<Traits>::upgrade() noexcept {
  return isDowngradeEnabled() && _swapFlag(_downgraded, 1, 0);
}

template <memory_cache_traits Traits>
void mpsc_memory_cache<Traits>::makePrivate() noexcept {
  _private.store(1, std::memory_order_relaxed);
  _ownerId.store(owner_identity::kNobody, std::memory_order_relaxed);
  _fixedOverflow.store(1, std::memory_order_relaxed);
  _overflow.setSlabByteCount(overflow_allocator::kDedicatedMappingThreshold);
}

template <memory_cache_traits Traits>
void mpsc_memory_cache<Traits>::_countGet(bool hit) noexcept {
  _memory_cache_detail::bump(_getCount);
  if (hit) {
    _memory_cache_detail::bump(_hitCount);
  }
}

template <memory_cache_traits Traits>
void* mpsc_memory_cache<Traits>::_hand(header_type* block, std::uint64_t& outSize, bool& outIsOverflow) noexcept {
  link::setNext(block, nullptr);
  outSize = block->size;
  outIsOverflow = block->isOverflow();
  return header_type::dataOf(block);
}

// Pops evicted blocks until one holds `needed` bytes, then on to the bottom of the stack, freeing
// every other block popped, at most kEvictionDrainBound frees in all. Returns that block or null.
template <memory_cache_traits Traits>
header_type* mpsc_memory_cache<Traits>::_takeEvicted(std::uint64_t needed) noexcept {
  header_type* candidate = nullptr;
  for (std::uint64_t freed = 0; freed < kEvictionDrainBound;) {
    header_type* block = _popEvicted();
    if (block == nullptr) {
      break;
    }
    if (candidate == nullptr && block->totalByteCount() >= needed) {
      candidate = block;
    } else {
      _free(block);
      ++freed;
    }
  }
  return candidate;
}

template <memory_cache_traits Traits>
header_type* mpsc_memory_cache<Traits>::_popEvicted() noexcept {
  header_type* top = _evictStack.load(std::memory_order_acquire);
  while (top != nullptr && !_evictStack.compare_exchange_weak(top, link::next(top), std::memory_order_acquire,
                                                              std::memory_order_acquire)) {
  }
  return top;
}

// The head of the free list, refilled from the whole put stack when empty; null when both are empty.
template <memory_cache_traits Traits>
header_type* mpsc_memory_cache<Traits>::_takeFreeListHead() noexcept {
  header_type* head = _freeList.load(std::memory_order_relaxed);
  if (head == nullptr) {
    if (_putStack.load(std::memory_order_relaxed) == nullptr) {
      return nullptr;
    }
    head = _putStack.exchange(nullptr, std::memory_order_acquire);
  }
  _freeList.store(link::next(head), std::memory_order_relaxed);
  return head;
}

template <memory_cache_traits Traits>
header_type* mpsc_memory_cache<Traits>::_newBlock(std::uint64_t total) {
  void* memory;
  if (kMapsLargeBlocks && total > kLargeBlockThreshold) {
    memory = bex::system::memory::mmap(_memory_cache_detail::pageRound(total), 0);
  } else {
    memory = bex::callocate(total);
  }
  auto* block = static_cast<header_type*>(memory);
  block->overflowSize = 0;
  block->slab = nullptr;
  _memory_cache_detail::bump(_allocationCount);
  _byteCount.fetch_add(total, std::memory_order_relaxed);
  return block;
}

template <memory_cache_traits Traits>
void mpsc_memory_cache<Traits>::_complete(header_type* block, std::uint64_t total) noexcept {
  block->cache = this;
  block->size = total - kHeaderByteCount;
  _countGet(false);
}

template <memory_cache_traits Traits>
void mpsc_memory_cache<Traits>::_evict(header_type* block) noexcept {
  _evictionCount.fetch_add(1, std::memory_order_relaxed);
  _byteCount.fetch_sub(block->totalByteCount(), std::memory_order_relaxed);
  if (kMapsLargeBlocks && block->size > kLargeBlockThreshold) {
    _free(block);
    return;
  }
  header_type* top = _evictStack.load(std::memory_order_relaxed);
  do {
    link::setNext(block, top);
  } while (!_evictStack.compare_exchange_weak(top, block, std::memory_order_release, std::memory_order_relaxed));
}

// Frees a block the cache still counts in its byte count, counting it as evicted.
template <memory_cache_traits Traits>
void mpsc_memory_cache<Traits>::_dropCounted(header_type* block) noexcept {
  _evictionCount.fetch_add(1, std::memory_order_relaxed);
  _byteCount.fetch_sub(block->totalByteCount(), std::memory_order_relaxed);
  _free(block);
}

template <memory_cache_traits Traits>
void mpsc_memory_cache<Traits>::_pushPutStack(header_type* first, header_type* last) noexcept {
  header_type* top = _putStack.load(std::memory_order_relaxed);
  do {
    link::setNext(last, top);
  } while (!_putStack.compare_exchange_weak(top, first, std::memory_order_release, std::memory_order_relaxed));
}

template <memory_cache_traits Traits>
void mpsc_memory_cache<Traits>::_txPut(header_type* block) {
  put_tx_data* entry = _lastPutTx;
  if (entry == nullptr || entry->cache != this) {
    entry = nullptr;
    for (put_tx_data& candidate : _putTx) {
      if (candidate.cache == this) {
        entry = &candidate;
        break;
      }
    }
    if (entry == nullptr) {
      entry = &_putTx.emplace_back(this);
    }
    _lastPutTx = entry;
  }
  // Counted when the chain is handed over or freed: one addition per chain instead of one per block.
  entry->blocks.push_back(block);
}

// Hands one entry's chain to its cache's put stack in one step, or frees it when that cache is
// inactive. The caller holds this cache's lock; another cache's lock is held for the entry.
template <memory_cache_traits Traits>
void mpsc_memory_cache<Traits>::_flushEntry(put_tx_data& entry) {
  mpsc_memory_cache* target = entry.cache;
  const std::uint64_t count = entry.blocks.count();
  if (target == nullptr || count == 0) {
    return;
  }
  if (target != this) {
    target->_lock.lock();
  }
  if (target->_active.load(std::memory_order_acquire) != 0) {
    target->_pushPutStack(entry.blocks.top(), entry.blocks.bottom());
    entry.emptyChain();
  } else {
    _drainEntry(entry);
  }
  if (target != this) {
    target->_lock.unlock();
  }
  target->_countPuts(count);
}

// Frees an entry's chained blocks, which its cache still counts in its byte count, and answers how many
// there were; the caller counts them as put.
template <memory_cache_traits Traits>
std::uint64_t mpsc_memory_cache<Traits>::_drainEntry(put_tx_data& entry) noexcept {
  mpsc_memory_cache* target = entry.cache;
  const std::uint64_t count = entry.blocks.count();
  if (target == nullptr || count == 0) {
    return 0;
  }
  entry.drainChain([target](header_type* block) { target->_dropCounted(block); });
  return count;
}

template <memory_cache_traits Traits>
void mpsc_memory_cache<Traits>::_free(header_type* block) noexcept {
  const std::uint64_t total = block->totalByteCount();
  if (kMapsLargeBlocks && total > kLargeBlockThreshold) {
    bex::system::memory::munmap(block, _memory_cache_detail::pageRound(total));
  } else {
    bex::deallocate(block);
  }
}

}  // namespace bex::memory
