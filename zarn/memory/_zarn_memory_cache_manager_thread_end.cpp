// Thread end and reaping. Besides the named caches and the direct-buffer allocators, the SOW delete, XPath
// value set and SOW listener update allocators of an ended thread are set aside too: otherwise every
// thread that ever used them would keep its current slab (and a spare) mapped until the engine terminates.
// Their owner thread allocates no more, and a set-aside allocator is reclaimed only once its counts show
// every block back, exactly as for the direct-buffer allocators.

#include "zarn/memory/_zarn_memory_cache_manager.h"

namespace zarn::_zarn_memory_cache_manager_detail {

void _zarn_memory_cache_manager::threadTerminate(int threadId) {
  _byteOutBufferCache.threadTerminate(threadId);
  _byteInBufferCache.threadTerminate(threadId);
  _directBufferAllocator.threadTerminate(threadId);
  _genericByteBufferCache.threadTerminate(threadId);
  _clientCache.threadTerminate(threadId);
  _clientSessionCache.threadTerminate(threadId);
  _clientEntitlementCache.threadTerminate(threadId);
  _clientStatusCache.threadTerminate(threadId);
  _xpathValueDataBufferCache.threadTerminate(threadId);
  _xpathValueSetCache.threadTerminate(threadId);
  _queryContextCache.threadTerminate(threadId);
  _subscriptionCache.threadTerminate(threadId);
  _sowDeleteAllocator.threadTerminate(threadId);
  _xpathValueSetAllocator.threadTerminate(threadId);
  _sowListenerUpdateAllocator.threadTerminate(threadId);
}

void _zarn_memory_cache_manager::threadTerminate() {
  _byteOutBufferCache.threadTerminate();
  _byteInBufferCache.threadTerminate();
  _directBufferAllocator.threadTerminate();
  _genericByteBufferCache.threadTerminate();
  _clientCache.threadTerminate();
  _clientSessionCache.threadTerminate();
  _clientEntitlementCache.threadTerminate();
  _clientStatusCache.threadTerminate();
  _xpathValueDataBufferCache.threadTerminate();
  _xpathValueSetCache.threadTerminate();
  _queryContextCache.threadTerminate();
  _subscriptionCache.threadTerminate();
  _sowDeleteAllocator.threadTerminate();
  _xpathValueSetAllocator.threadTerminate();
  _sowListenerUpdateAllocator.threadTerminate();
}

void _zarn_memory_cache_manager::reap() {
  _byteOutBufferCache.reap();
  _byteInBufferCache.reap();
  _directBufferAllocator.reap();
  _genericByteBufferCache.reap();
  _clientCache.reap();
  _clientSessionCache.reap();
  _clientEntitlementCache.reap();
  _clientStatusCache.reap();
  _xpathValueDataBufferCache.reap();
  _xpathValueSetCache.reap();
  _queryContextCache.reap();
  _subscriptionCache.reap();
  _sowDeleteAllocator.reap();
  // Only a reaper that has itself switched value sets to slabs reclaims their allocators.
  if (t_xpathValueSetSwitch) {
    _xpathValueSetAllocator.reap();
  }
  _sowListenerUpdateAllocator.reap();
}

}  // namespace zarn::_zarn_memory_cache_manager_detail
