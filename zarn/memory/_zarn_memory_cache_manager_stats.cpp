// Statistics records for the statistics component and efficiency reports on request.

#include <cstdint>
#include <utility>

#include "toolkit/util/convert.h"
#include "zarn/memory/_zarn_memory_cache_manager.h"

namespace zarn::_zarn_memory_cache_manager_detail {

namespace {

// A slab allocator registry's record: bytes in use, blocks handed out (which are its gets and hits) and
// released, and mapped bytes in use; efficiency is the share of the mapped bytes in use.
template <typename Registry>
void fillFromRegistry(const Registry& registry, const zarn_string& name, zarn_memory_cache_stats& record) {
  const bex::memory::per_thread_slab_allocator_stats figures = registry.getStats();
  record.name = name;
  record.byteCount = figures.byteCount;
  record.allocationCount = figures.allocateCount;
  record.evictionCount = figures.deallocateCount;
  record.hitCount = figures.allocateCount;
  record.getCount = figures.allocateCount;
  record.efficiency = figures.mappedByteCount == 0
                          ? 1.0
                          : static_cast<double>(figures.byteCount) / static_cast<double>(figures.mappedByteCount);
  record.cachedCount = figures.allocateCount - figures.deallocateCount;
  record.overflowMappedByteCount = figures.mappedByteCount;
}

const zarn_string& directBufferCacheName() {
  static const zarn_string name("direct buffer cache");
  return name;
}

}  // namespace

template <typename Emit>
void _zarn_memory_cache_manager::_forEachStatsRecord(Emit&& emit) const {
  zarn_memory_cache_stats record;
  const auto named = [&](std::uint64_t type, const auto& manager) {
    manager.getStats(record);
    record.type = type;
    emit(std::as_const(record));
  };
  const auto slab = [&](std::uint64_t type, const auto& registry, const zarn_string& name) {
    fillFromRegistry(registry, name, record);
    record.type = type;
    emit(std::as_const(record));
  };
  named(1, _byteOutBufferCache);
  named(2, _byteInBufferCache);
  named(4, _clientCache);
  named(5, _clientEntitlementCache);
  slab(7, _sowListenerUpdateAllocator, g_sowUpdateCacheName);
  named(8, _clientStatusCache);
  named(10, _xpathValueDataBufferCache);
  named(11, _xpathValueSetCache);
  named(12, _subscriptionCache);
  named(13, _queryContextCache);
  named(14, _clientSessionCache);
  named(15, _genericByteBufferCache);
  slab(16, _directBufferAllocator, directBufferCacheName());
}

void _zarn_memory_cache_manager::getStats(const zarn_memory_cache_manager::stats_callback& callback) const {
  _forEachStatsRecord(callback);
}

void _zarn_memory_cache_manager::getStats(bex::worklist<zarn_memory_cache_stats>& list) const {
  _forEachStatsRecord([&list](const zarn_memory_cache_stats& record) { list.push_back(record); });
}

void _zarn_memory_cache_manager::dumpDiagnostics(const zarn_string& what) const {
  if (what == "all") {
    _forEachNamedCache([](const auto& manager) { manager.logStats(); });
    return;
  }
  std::uint64_t type = 0;
  if (bex::convert::toInt<0>(what.c_str(), what.length(), type) == bex::convert::to_int_failed) {
    return;
  }
  switch (type) {
    case 1:
      _byteOutBufferCache.logStats();
      break;
    case 2:
      _byteInBufferCache.logStats();
      break;
    case 4:
      _clientCache.logStats();
      break;
    case 5:
      _clientEntitlementCache.logStats();
      break;
    case 8:
      _clientStatusCache.logStats();
      break;
    case 10:
      _xpathValueDataBufferCache.logStats();
      break;
    case 11:
      _xpathValueSetCache.logStats();
      break;
    case 12:
      _subscriptionCache.logStats();
      break;
    case 13:
      _queryContextCache.logStats();
      break;
    case 14:
      _clientSessionCache.logStats();
      break;
    case 15:
      _genericByteBufferCache.logStats();
      break;
    default:
      break;  // 0 is the message cache's, 3, 6 and 9 are unused, 7 and 16 are slab allocators
  }
}

}  // namespace zarn::_zarn_memory_cache_manager_detail
