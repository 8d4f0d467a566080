// Thread end and reaping. Besides the named caches and the direct-buffer allocators, the SOW delete, XPath
// value set and SOW listener update allocators of an ended thread are set aside too: otherwise every
// thread that ever used them would keep its current slab (and a spare) mapped until the engine terminates.
// Their owner thread allocates no more, and a set-aside allocator is reclaimed only once its counts show
// every block back, as for the direct-buffer allocators; the XPath value set allocators moreover only by a
// reaper that has switched value sets to slabs itself (`xpath_value_set_allocator::init`).

#include "zarn/memory/_zarn_memory_cache_manager.h"

namespace zarn::_zarn_memory_cache_manager_detail {

void _zarn_memory_cache_manager::threadTerminate(int threadId, bex::memory::owner_identity::identity owner) {
  _byteOutBufferCache.threadTerminate(threadId, owner);
  _byteInBufferCache.threadTerminate(threadId, owner);
  _directBufferAllocator.threadTerminate(threadId, owner);
  _genericByteBufferCache.threadTerminate(threadId, owner);
  _clientCache.threadTerminate(threadId, owner);
  _clientSessionCache.threadTerminate(threadId, owner);
  _clientEntitlementCache.threadTerminate(threadId, owner);
  _clientStatusCache.threadTerminate(threadId, owner);
  _xpathValueDataBufferCache.threadTerminate(threadId, owner);
  _xpathValueSetCache.threadTerminate(threadId, owner);
  _queryContextCache.threadTerminate(threadId, owner);
  _subscriptionCache.threadTerminate(threadId, owner);
  _sowDeleteAllocator.threadTerminate(threadId, owner);
  _xpathValueSetAllocator.threadTerminate(threadId, owner);
  _sowListenerUpdateAllocator.threadTerminate(threadId, owner);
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
