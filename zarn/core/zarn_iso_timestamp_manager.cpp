#include "zarn/core/zarn_iso_timestamp_manager.h"

#include <mutex>
#include <new>

#include "toolkit/memory/allocate.h"

namespace zarn {

using manager = zarn_iso_timestamp::_zarn_iso_timestamp_manager;
using cache = zarn_iso_timestamp::timestamp_cache;

constinit std::atomic<std::uint64_t> manager::s_generation{0};

namespace {

void freeCache(cache* entry) noexcept {
  entry->~cache();
  bex::memory::aligned::deallocate(entry);
}

}  // namespace

manager::_zarn_iso_timestamp_manager() noexcept { s_generation.fetch_add(1, std::memory_order_acq_rel); }

manager::~_zarn_iso_timestamp_manager() {
  s_generation.fetch_add(1, std::memory_order_acq_rel);
  for (cache* entry : caches) freeCache(entry);
}

cache* manager::createCache(cache::conversion_function convert) {
  // Each cache on its own cache lines: the caches of different threads are written at every call.
  cache* entry = new (bex::memory::aligned::allocate<128>(sizeof(cache))) cache(convert);
  try {
    const std::lock_guard lock(mutex);
    caches.insert(entry);
  } catch (...) {
    freeCache(entry);
    throw;
  }
  return entry;
}

void manager::destroyCache(cache* entry) noexcept {
  {
    const std::lock_guard lock(mutex);
    caches.erase(entry);
  }
  freeCache(entry);
}

}  // namespace zarn
