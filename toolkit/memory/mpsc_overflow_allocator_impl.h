#pragma once

// The bodies of mpsc_overflow_allocator's members; included by mpsc_overflow_allocator.h only.

#include <new>

#include "toolkit/memory/allocate.h"
#include "toolkit/memory/mpsc_overflow_allocator_clock.h"
#include "toolkit/util/base/worklist.h"
#include "toolkit/util/system/abort.h"
#include "toolkit/util/system/system.h"
#include "toolkit/util/system/system_memory.h"
#include "toolkit/util/system/time.h"

namespace bex::memory {

namespace _overflow_detail {

inline std::uint64_t roundUp(std::uint64_t value, std::uint64_t mask) noexcept { return (value + mask) & ~mask; }

inline std::uint64_t pageRound(std::uint64_t byteCount) noexcept { return roundUp(byteCount, bex::system::pageMask()); }

}  // namespace _overflow_detail

template <typename Header, memory_cache_traits Traits>
mpsc_overflow_allocator<Header, Traits>::mpsc_overflow_allocator() : _lastSlabTime(overflow_clock::now()) {}

template <typename Header, memory_cache_traits Traits>
mpsc_overflow_allocator<Header, Traits>::~mpsc_overflow_allocator() {
  if (!_slabMap.empty()) {
    bex::worklist<std::uint64_t> slabs;
    _slabMap.visit([&slabs](std::uint64_t, std::uint64_t address) { slabs.push_back(address); });
    for (std::uint64_t address : slabs) {
      _destroySlab(reinterpret_cast<overflow_slab*>(address));
    }
  }
  _currentSlab = nullptr;
  _slabMap.drop();
}

template <typename Header, memory_cache_traits Traits>
Header* mpsc_overflow_allocator<Header, Traits>::allocate(std::uint64_t size, std::atomic<std::uint64_t>& byteCounter) {
  const std::uint64_t blockSize =
      size <= kBlockGranularity ? kBlockGranularity : _overflow_detail::roundUp(size, kBlockGranularity - 1);
  const std::uint64_t pageSize = _overflow_detail::pageRound(blockSize);
  if (blockSize < size || pageSize < blockSize) [[unlikely]] {
    bex::system::abort("allocate failed: out of memory");
  }
  if (pageSize > kDedicatedMappingThreshold) {
    _mappedByteCount.fetch_add(pageSize, std::memory_order_relaxed);
    Header* block = static_cast<Header*>(_map(pageSize));
    block->overflowSize = pageSize;
    block->slab = nullptr;
    _getBlockCount.fetch_add(1, std::memory_order_relaxed);
    _getByteCount.fetch_add(pageSize, std::memory_order_relaxed);
    byteCounter.fetch_add(pageSize, std::memory_order_relaxed);
    return block;
  }
  if (overflow_slab* slab = _currentSlab; slab != nullptr) {
    if (slab->length - slab->used >= blockSize) {
      Header* block = _carve(slab, blockSize);
      if (slab->length < slab->used + Traits::minimum) {
        _currentSlab = nullptr;
        _retire(slab, byteCounter);
      }
      return block;
    }
    _currentSlab = nullptr;
    _retire(slab, byteCounter);
  }
  return _carve(_newSlab(byteCounter), blockSize);
}

template <typename Header, memory_cache_traits Traits>
void mpsc_overflow_allocator<Header, Traits>::release(Header* block, std::atomic<std::uint64_t>& byteCounter) {
  const std::uint64_t byteCount = block->overflowSize;
  overflow_slab* slab = block->slab;
  _putBlockCount.fetch_add(1, std::memory_order_relaxed);
  _putByteCount.fetch_add(byteCount, std::memory_order_relaxed);
  if (slab == nullptr) {
    byteCounter.fetch_sub(byteCount, std::memory_order_relaxed);
    _unmappedByteCount.fetch_add(byteCount, std::memory_order_relaxed);
    _unmap(block, byteCount);
    return;
  }
  slab->freedBlockCount.fetch_add(1, std::memory_order_release);
  // acq_rel: the last returner sees every other returner's and the owner's writes to the slab.
  if (slab->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    _releaseSlab(slab, byteCounter);
  }
}

template <typename Header, memory_cache_traits Traits>
void mpsc_overflow_allocator<Header, Traits>::reset(std::atomic<std::uint64_t>& byteCounter) {
  overflow_slab* slab = _currentSlab;
  if (slab == nullptr) {
    return;
  }
  if (slab->freedBlockCount.load(std::memory_order_acquire) == slab->blockCount.load(std::memory_order_relaxed)) {
    _currentSlab = nullptr;
    _retire(slab, byteCounter);
  }
}

template <typename Header, memory_cache_traits Traits>
void mpsc_overflow_allocator<Header, Traits>::setMmapImpl(const mmap_impl& impl) {
  _mmapImpl = impl;
  _useMmapImpl.store(1, std::memory_order_release);
}

template <typename Header, memory_cache_traits Traits>
void mpsc_overflow_allocator<Header, Traits>::setSlabByteCount(std::uint64_t byteCount) noexcept {
  _slabByteCount = byteCount == 0 || byteCount >= kDedicatedMappingThreshold ? byteCount : kDedicatedMappingThreshold;
}

template <typename Header, memory_cache_traits Traits>
void* mpsc_overflow_allocator<Header, Traits>::_map(std::uint64_t byteCount) {
  if (usesMmapImpl()) {
    return _mmapImpl.mmap(byteCount, 0);
  }
  return bex::system::memory::mmap(byteCount, 0);
}

template <typename Header, memory_cache_traits Traits>
void mpsc_overflow_allocator<Header, Traits>::_unmap(void* address, std::uint64_t byteCount) {
  if (usesMmapImpl()) {
    _mmapImpl.munmap(address, byteCount);
  } else {
    bex::system::memory::munmap(address, byteCount);
  }
}

template <typename Header, memory_cache_traits Traits>
std::uint64_t mpsc_overflow_allocator<Header, Traits>::_nextSlabLength() noexcept {
  const std::uint64_t now = overflow_clock::now();
  std::uint64_t length = _slabByteCount;
  if (length == 0) {
    const double seconds = static_cast<double>(now - _lastSlabTime) * bex::system::time::g_ticksToSecondsMultiplier;
    length = seconds > kIdleSeconds || seconds < kBusySeconds ? kLargeSlabByteCount : kSmallSlabByteCount;
  }
  _lastSlabTime = now;
  return _overflow_detail::pageRound(length);
}

template <typename Header, memory_cache_traits Traits>
overflow_slab* mpsc_overflow_allocator<Header, Traits>::_newSlab(std::atomic<std::uint64_t>& byteCounter) {
  const std::uint64_t key = _slabCount.fetch_add(1, std::memory_order_relaxed) + 1;
  auto* slab = ::new (bex::memory::aligned::allocate(sizeof(overflow_slab))) overflow_slab;
  slab->refCount.store(1, std::memory_order_relaxed);
  slab->allocator = this;
  slab->key = key;
  slab->createTime = overflow_clock::now();
  _currentSlab = slab;
  const std::uint64_t length = _nextSlabLength();
  slab->length = length;
  _mappedByteCount.fetch_add(length, std::memory_order_relaxed);
  slab->base = _map(length);
  byteCounter.fetch_add(length, std::memory_order_relaxed);
  _slabMap.insert(key, reinterpret_cast<std::uint64_t>(slab));
  return slab;
}

template <typename Header, memory_cache_traits Traits>
Header* mpsc_overflow_allocator<Header, Traits>::_carve(overflow_slab* slab, std::uint64_t blockSize) noexcept {
  _getBlockCount.fetch_add(1, std::memory_order_relaxed);
  _getByteCount.fetch_add(blockSize, std::memory_order_relaxed);
  auto* block = reinterpret_cast<Header*>(static_cast<char*>(slab->base) + slab->used);
  block->overflowSize = blockSize;
  block->slab = slab;
  slab->used += blockSize;
  slab->blockCount.fetch_add(1, std::memory_order_relaxed);
  slab->refCount.fetch_add(1, std::memory_order_relaxed);
  return block;
}

template <typename Header, memory_cache_traits Traits>
void mpsc_overflow_allocator<Header, Traits>::_retire(overflow_slab* slab, std::atomic<std::uint64_t>& byteCounter) {
  std::uint64_t expected = 0;
  if (!slab->retired.compare_exchange_strong(expected, 1)) {
    return;
  }
  if (slab->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    _releaseSlab(slab, byteCounter);
  }
}

template <typename Header, memory_cache_traits Traits>
void mpsc_overflow_allocator<Header, Traits>::_releaseSlab(overflow_slab* slab,
                                                           std::atomic<std::uint64_t>& byteCounter) {
  if (_slabMap.erase(slab->key) == 0) {
    return;
  }
  byteCounter.fetch_sub(slab->length, std::memory_order_relaxed);
  _destroySlab(slab);
}

template <typename Header, memory_cache_traits Traits>
void mpsc_overflow_allocator<Header, Traits>::_destroySlab(overflow_slab* slab) {
  if (slab->base != nullptr) {
    _unmappedByteCount.fetch_add(slab->length, std::memory_order_relaxed);
    _unmap(slab->base, slab->length);
  }
  slab->~overflow_slab();
  bex::memory::aligned::deallocate(slab);
}

}  // namespace bex::memory
