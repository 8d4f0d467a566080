#include "toolkit/memory/mmap_cache.h"

#include "toolkit/util/system/system_memory.h"

namespace bex::memory {

mmap_cache::~mmap_cache() { _drainQueue(); }

bool mmap_cache::openTransaction() noexcept {
  std::uint64_t idle = kIdle;
  return _state.compare_exchange_strong(idle, kCaching);
}

void mmap_cache::closeTransaction() {
  std::uint64_t caching = kCaching;
  if (!_state.compare_exchange_strong(caching, kDraining)) {
    return;
  }
  _drainQueue();
  _state.store(kIdle, std::memory_order_release);
}

void* mmap_cache::map(std::uint64_t length, int flags) {
  if (state() == kCaching) {
    cached_mmap cached;
    while (_queue.try_pop(cached)) {
      if (cached.length == length) {
        _reuseCount.fetch_add(1, std::memory_order_relaxed);
        return cached.address;
      }
      _unmapNow(cached.address, cached.length);
    }
  }
  _mmapCount.fetch_add(1, std::memory_order_relaxed);
  return bex::system::memory::mmap(length, flags);
}

void mmap_cache::unmap(void* address, std::uint64_t length) {
  if (state() == kCaching) {
    _queuedCount.fetch_add(1, std::memory_order_relaxed);
    _queue.push_back_with_move(cached_mmap{address, length});
    return;
  }
  _unmapNow(address, length);
}

void mmap_cache::_drainQueue() {
  cached_mmap cached;
  while (_queue.try_pop(cached)) {
    _unmapNow(cached.address, cached.length);
  }
}

mmap_impl mmap_cache::mmapImpl() {
  return mmap_impl([this](std::uint64_t length, int flags) { return map(length, flags); },
                   [this](void* address, std::uint64_t length) { unmap(address, length); });
}

void mmap_cache::_unmapNow(void* address, std::uint64_t length) {
  _munmapCount.fetch_add(1, std::memory_order_relaxed);
  bex::system::memory::munmap(address, length);
}

}  // namespace bex::memory
