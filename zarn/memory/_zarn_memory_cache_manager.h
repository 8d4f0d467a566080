#pragma once

#include <cstdint>

#include "toolkit/memory/mpsc_fixed_byte_count_slab_allocator.h"
#include "toolkit/memory/mpsc_slab_allocator.h"
#include "toolkit/memory/per_thread_slab_allocator.h"
#include "toolkit/util/base/worklist.h"
#include "toolkit/util/zarn_string.h"
#include "zarn/memory/zarn_memory_cache_detail.h"
#include "zarn/memory/zarn_memory_cache_manager.h"
#include "zarn/memory/zarn_memory_cache_stats.h"
#include "zarn/memory/zarn_per_thread_memory_cache_manager.h"

namespace zarn::_zarn_memory_cache_manager_detail {

using byte_out_buffer_cache_manager =
    zarn_per_thread_memory_cache_manager<_byte_out_buffer_detail::unique, byte_out_buffer_traits>;
using byte_in_buffer_cache_manager =
    zarn_per_thread_memory_cache_manager<_byte_in_buffer_detail::unique, byte_in_buffer_traits>;
using generic_byte_buffer_cache_manager =
    zarn_per_thread_memory_cache_manager<_generic_byte_buffer_detail::unique, generic_byte_buffer_traits>;
using client_cache_manager = zarn_per_thread_memory_cache_manager<_client_detail::unique, client_traits>;
using client_session_cache_manager =
    zarn_per_thread_memory_cache_manager<_client_session_detail::unique, client_session_traits>;
using client_entitlement_cache_manager =
    zarn_per_thread_memory_cache_manager<_client_entitlement_detail::unique, client_entitlement_traits>;
using client_status_cache_manager =
    zarn_per_thread_memory_cache_manager<_client_status_detail::unique, client_status_traits>;
using xpath_value_data_buffer_cache_manager =
    zarn_per_thread_memory_cache_manager<_xpath_value_data_buffer_detail::unique, xpath_value_data_buffer_traits>;
using xpath_value_set_cache_manager =
    zarn_per_thread_memory_cache_manager<_xpath_value_set_detail::unique, xpath_value_set_traits>;
using query_context_cache_manager =
    zarn_per_thread_memory_cache_manager<_query_context_detail::unique, query_context_traits>;
using subscription_cache_manager =
    zarn_per_thread_memory_cache_manager<_subscription_detail::unique, subscription_traits>;

using direct_buffer_allocator_registry = bex::memory::per_thread_slab_allocator<
    bex::memory::mpsc_fixed_byte_count_slab_allocator<direct_byte_allocator::allocator_traits>>;
using sow_delete_allocator_registry =
    bex::memory::per_thread_slab_allocator<bex::memory::mpsc_slab_allocator<_sow_delete_detail::allocator_traits>>;
using xpath_value_set_allocator_registry =
    bex::memory::per_thread_slab_allocator<bex::memory::mpsc_slab_allocator<_xpath_value_set_detail::allocator_traits>>;
using sow_listener_update_allocator_registry = bex::memory::per_thread_slab_allocator<
    bex::memory::mpsc_slab_allocator<_sow_listener_update_detail::allocator_traits>>;

// The memory cache manager's one implementation object: eleven named caches and four slab allocator
// registries, each on its own 128-byte boundary, constructed in declaration order and destroyed in reverse.
// Created by `zarn_memory_cache_manager::init`, reached by the nested caches through
// `g_pMemoryCacheManager`, destroyed by `terminate` once no thread uses the caches any more. The members
// are public: the nested cache classes work on them directly. Every operation here may run on any thread
// at the same time as any get, put or other operation; all synchronisation is inside the members.
class alignas(128) _zarn_memory_cache_manager {
 public:
  // Builds the members, names the named caches and publishes the object in `g_pMemoryCacheManager`.
  _zarn_memory_cache_manager();
  // Members go in reverse order, each releasing everything it holds (a slab registry terminates every
  // allocator, a cache manager destroys every cache): no block of theirs may be given back afterwards.
  ~_zarn_memory_cache_manager() = default;

  _zarn_memory_cache_manager(const _zarn_memory_cache_manager&) = delete;
  _zarn_memory_cache_manager& operator=(const _zarn_memory_cache_manager&) = delete;

  // The shutdown efficiency report of every named cache, in member order.
  void shutdown() const;

  // Thread end (see the facade): deactivates the named caches and sets the slab allocators aside, for the
  // calling thread or for the ended thread with kernel id `threadId` and owner identity `owner`.
  void threadTerminate();
  void threadTerminate(int threadId, bex::memory::owner_identity::identity owner);
  // Destroys every set-aside cache and allocator whose blocks have all come back.
  void reap();

  // The thirteen statistics records (see the facade).
  void getStats(const zarn_memory_cache_manager::stats_callback& callback) const;
  void getStats(bex::worklist<zarn_memory_cache_stats>& list) const;
  // "all", or the decimal type number of one named cache; anything else logs nothing.
  void dumpDiagnostics(const zarn_string& what) const;

  alignas(128) byte_out_buffer_cache_manager _byteOutBufferCache;
  alignas(128) byte_in_buffer_cache_manager _byteInBufferCache;
  alignas(128) direct_buffer_allocator_registry _directBufferAllocator;
  alignas(128) generic_byte_buffer_cache_manager _genericByteBufferCache;
  alignas(128) client_cache_manager _clientCache;
  alignas(128) client_session_cache_manager _clientSessionCache;
  alignas(128) client_entitlement_cache_manager _clientEntitlementCache;
  alignas(128) client_status_cache_manager _clientStatusCache;
  alignas(128) xpath_value_data_buffer_cache_manager _xpathValueDataBufferCache;
  alignas(128) xpath_value_set_cache_manager _xpathValueSetCache;
  alignas(128) query_context_cache_manager _queryContextCache;
  alignas(128) subscription_cache_manager _subscriptionCache;
  alignas(128) sow_delete_allocator_registry _sowDeleteAllocator;
  alignas(128) xpath_value_set_allocator_registry _xpathValueSetAllocator;
  alignas(128) sow_listener_update_allocator_registry _sowListenerUpdateAllocator;

 private:
  // Calls visit(manager) for each named cache's manager in member order.
  template <typename Visit>
  void _forEachNamedCache(Visit&& visit) const {
    visit(_byteOutBufferCache);
    visit(_byteInBufferCache);
    visit(_genericByteBufferCache);
    visit(_clientCache);
    visit(_clientSessionCache);
    visit(_clientEntitlementCache);
    visit(_clientStatusCache);
    visit(_xpathValueDataBufferCache);
    visit(_xpathValueSetCache);
    visit(_queryContextCache);
    visit(_subscriptionCache);
  }

  // Hands emit(const zarn_memory_cache_stats&) the thirteen records in type order, reusing one record.
  template <typename Emit>
  void _forEachStatsRecord(Emit&& emit) const;
};

}  // namespace zarn::_zarn_memory_cache_manager_detail
