#include "zarn/memory/_zarn_memory_cache_manager.h"

#include "toolkit/memory/mpsc_memory_cache_thread_name.h"
#include "zarn/core/zarn_thread_monitor.h"

namespace zarn::_zarn_memory_cache_manager_detail {

namespace {

// A new cache carries the name its thread registered with the thread monitor, for the reports.
zarn_string registeredNameOfCallingThread() { return zarn_thread_monitor::threadName(); }

}  // namespace

_zarn_memory_cache_manager::_zarn_memory_cache_manager() {
  bex::memory::cache_thread_name::install(&registeredNameOfCallingThread);
  _byteOutBufferCache.setName(zarn_string("byte out buffer cache"));
  _byteInBufferCache.setName(zarn_string("byte in buffer cache"));
  _genericByteBufferCache.setName(zarn_string("byte buffer cache"));
  _clientCache.setName(zarn_string("client cache"));
  _clientSessionCache.setName(zarn_string("client session cache"));
  _clientEntitlementCache.setName(zarn_string("client entitlement cache"));
  _clientStatusCache.setName(zarn_string("client status cache"));
  _xpathValueDataBufferCache.setName(zarn_string("xpath value data buffer cache"));
  _xpathValueSetCache.setName(zarn_string("xpath value set cache"));
  _queryContextCache.setName(zarn_string("query context cache"));
  _subscriptionCache.setName(zarn_string("subscription cache"));
  // The holder marks the object ready (release) only after this store, so whoever sees it ready sees this.
  g_pMemoryCacheManager = this;
}

void _zarn_memory_cache_manager::shutdown() const {
  _forEachNamedCache([](const auto& manager) {
    if (!manager.name().empty()) {
      manager.logStats(manager.name());
    }
  });
}

}  // namespace zarn::_zarn_memory_cache_manager_detail
