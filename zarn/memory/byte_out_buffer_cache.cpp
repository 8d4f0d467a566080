#include "zarn/memory/byte_out_buffer_cache.h"

#include <cstdint>
#include <cstring>

#include "toolkit/util/base/worklist.h"
#include "toolkit/util/system/abort.h"
#include "zarn/memory/_zarn_memory_cache_manager.h"

namespace zarn {

namespace {

using cache_type = zarn_memory_cache_manager::byte_out_buffer_cache::cache_type;

// `warmup_shared` asks the cache for this much beyond each request.
constexpr std::uint64_t kSharedWarmupAllowance = 80;

// Slabs of a bookmark thread's fixed overflow.
constexpr std::uint64_t kBookmarkSlabByteCount = 1048576;

_zarn_memory_cache_manager_detail::byte_out_buffer_cache_manager& manager() {
  return _zarn_memory_cache_manager_detail::g_pMemoryCacheManager->_byteOutBufferCache;
}

// The calling thread's cache, made on first use.
cache_type& threadCache() { return *manager().getCache(); }

// The request plus what every block grants beyond it, ending the process for a request no block could
// hold rather than wrapping to a small block.
std::uint64_t withAllowance(std::uint64_t size, std::uint64_t allowance) {
  if (size > UINT64_MAX - allowance) [[unlikely]] {
    bex::system::abort("allocate failed: out of memory");
  }
  return size + allowance;
}

std::uint64_t withAllowance(std::uint64_t size) {
  return withAllowance(size, zarn_memory_cache_manager::byte_out_buffer_cache::kAllowance);
}

// `get` on a known cache: overflow memory when asked for (or fixed) and the cache is not downgraded, else
// the cache itself, which turns to overflow memory on its own only when overflow is enabled.
void* take(cache_type& cache, std::uint64_t size, std::uint64_t& granted, bool& overflow) {
  const std::uint64_t request = withAllowance(size);
  if (!cache.isDowngraded() && (overflow || cache.isFixedOverflow())) {
    overflow = true;
    return cache._getOverflow(request, granted);
  }
  return cache._get(request, cache.isOverflowEnabled(), granted, overflow);
}

// A block taken for a warm-up and its usable size.
struct taken_block {
  void* data;
  std::uint64_t granted;
};

// Writes every granted byte of a block once, right after taking it while its header line is still hot.
taken_block zeroed(void* data, std::uint64_t granted) {
  std::memset(data, 0, granted);
  return {data, granted};
}

// Gives warm-up blocks back, the last taken first.
void giveBack(const taken_block* blocks, std::uint64_t count) {
  for (std::uint64_t i = count; i-- > 0;) {
    zarn_memory_cache_manager::byte_out_buffer_cache::put(blocks[i].data);
  }
}

}  // namespace

void* zarn_memory_cache_manager::byte_out_buffer_cache::get(std::uint64_t size, std::uint64_t& granted,
                                                            bool& overflow) {
  return take(threadCache(), size, granted, overflow);
}

void* zarn_memory_cache_manager::byte_out_buffer_cache::get(std::uint64_t size, std::uint64_t& granted) {
  bool overflow;
  return threadCache()._get(withAllowance(size), false, granted, overflow);
}

void* zarn_memory_cache_manager::byte_out_buffer_cache::createPrivateCache() { return manager().createPrivateCache(); }

void* zarn_memory_cache_manager::byte_out_buffer_cache::getPrivate(void* privateCache, std::uint64_t size,
                                                                   std::uint64_t& granted) {
  if (privateCache == nullptr) [[unlikely]] {
    bex::system::abort("byte_out_buffer_cache::getPrivate: null private cache");
  }
  return static_cast<cache_type*>(privateCache)->_getOverflow(withAllowance(size), granted);
}

void zarn_memory_cache_manager::byte_out_buffer_cache::destroyPrivateCache(void* privateCache) {
  manager().destroyPrivateCache(static_cast<cache_type*>(privateCache));
}

bool zarn_memory_cache_manager::byte_out_buffer_cache::start_put_tx() { return threadCache().start_put_tx(); }

void zarn_memory_cache_manager::byte_out_buffer_cache::end_put_tx() {
  // A thread without a cache holds no transaction; there is nothing to make a cache for.
  if (cache_type* cache = manager().threadCache()) {
    cache->end_put_tx();
  }
}

bool zarn_memory_cache_manager::byte_out_buffer_cache::enableDowngrade() { return threadCache().enableDowngrade(); }

bool zarn_memory_cache_manager::byte_out_buffer_cache::disableDowngrade() { return threadCache().disableDowngrade(); }

bool zarn_memory_cache_manager::byte_out_buffer_cache::enableOverflow() { return threadCache().enableOverflow(); }

bool zarn_memory_cache_manager::byte_out_buffer_cache::disableOverflow() { return threadCache().disableOverflow(); }

void zarn_memory_cache_manager::byte_out_buffer_cache::setOverflow() { threadCache().setOverflow(); }

void zarn_memory_cache_manager::byte_out_buffer_cache::setFixedOverflow(std::uint64_t slabByteCount) {
  threadCache().setFixedOverflow(slabByteCount);
}

void zarn_memory_cache_manager::byte_out_buffer_cache::setOverflowMaxSlabByteCount(std::uint64_t slabByteCount) {
  threadCache().setOverflowMaxSlabByteCount(slabByteCount);
}

void zarn_memory_cache_manager::byte_out_buffer_cache::setMinAllocationByteCount(std::uint64_t byteCount) {
  threadCache().setMinAllocationByteCount(byteCount);
}

void zarn_memory_cache_manager::byte_out_buffer_cache::setMmapImpl(const bex::memory::mmap_impl& impl) {
  threadCache().setMmapImpl(impl);
}

void zarn_memory_cache_manager::byte_out_buffer_cache::unsetMmapImpl() { threadCache().unsetMmapImpl(); }

void zarn_memory_cache_manager::byte_out_buffer_cache::setBookmarkOverflow(bool keepSharedBuffers) {
  if (keepSharedBuffers) {
    return;
  }
  setOverflow();
  setOverflowMaxSlabByteCount(kBookmarkSlabByteCount);
}

void zarn_memory_cache_manager::byte_out_buffer_cache::downgrade() {
  manager().forEachLiveCache([](cache_type& cache) { cache.downgrade(); });
}

void zarn_memory_cache_manager::byte_out_buffer_cache::upgrade() {
  manager().forEachLiveCache([](cache_type& cache) { cache.upgrade(); });
}

std::uint64_t zarn_memory_cache_manager::byte_out_buffer_cache::overflowByteCount(std::uint64_t& inUse) {
  std::uint64_t active = 0;
  std::uint64_t mapped = 0;
  manager().forEachCache([&](const cache_type& cache) {
    active += cache._overflow.activeByteCount();
    mapped += cache._overflow.liveMappedByteCount();
  });
  inUse = active;
  return mapped;
}

void zarn_memory_cache_manager::byte_out_buffer_cache::reset() {
  cache_type* cache = manager().threadCache();
  if (cache == nullptr) {
    return;
  }
  cache->_lock.lock();
  cache->__clear();
  cache->_lock.unlock();
  cache->_overflow.reset(cache->_byteCount);
}

void zarn_memory_cache_manager::byte_out_buffer_cache::warmup() {
  cache_type& cache = threadCache();
  taken_block blocks[kWarmupBlockCount];
  for (taken_block& block : blocks) {
    bool overflow = false;
    std::uint64_t granted;
    void* data = take(cache, kWarmupRequest, granted, overflow);
    block = zeroed(data, granted);
  }
  giveBack(blocks, kWarmupBlockCount);
}

void zarn_memory_cache_manager::byte_out_buffer_cache::warmup_shared(std::uint64_t count, std::uint64_t size) {
  if (count == 0) {
    return;
  }
  const std::uint64_t request = withAllowance(size, kSharedWarmupAllowance);
  cache_type& cache = threadCache();
  bex::worklist<taken_block> blocks;
  blocks.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    bool overflow;
    std::uint64_t granted;
    void* data = cache._get(request, false, granted, overflow);
    blocks.push_back(zeroed(data, granted));
  }
  giveBack(blocks.begin(), count);
}

}  // namespace zarn
