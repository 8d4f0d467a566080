#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "toolkit/memory/memory_cache_header.h"
#include "zarn/memory/_zarn_memory_cache_manager.h"
#include "zarn/memory/zarn_memory_cache_manager.h"

namespace zarn {

namespace _zarn_memory_cache_manager_detail {

// The get/put front end of one typed cache over the named cache `Member` of the implementation object.
// `Allowance` bytes are added to every request (16 for the two byte-buffer kinds, whose users write a
// little past the size they ask for).
//
// `get` runs on any thread and serves it from that thread's own front cache, made on its first call; the
// granted size (at least the request) is the block's usable size. A new block is zero-filled, a reused one
// keeps what its last user left. `put` takes back an address `get` of the same kind returned, on any
// thread, also after the thread that took it has ended; null does nothing (a caller releasing an object it
// never got must not have a header read from below address 0). Both run only between the memory cache
// manager's `init` and `terminate`.
template <auto Member, std::uint64_t Allowance>
class typed_cache {
  using manager_type = std::remove_reference_t<decltype(std::declval<_zarn_memory_cache_manager&>().*Member)>;
  using cache_type = typename manager_type::cache_type;

 public:
  static void* get(std::uint64_t size, std::uint64_t& granted) {
    cache_type* cache = (g_pMemoryCacheManager->*Member).getCache();
    bool isOverflow = false;
    return cache->_get(size + Allowance, false, granted, isOverflow);
  }

  static void put(void* address) {
    if (address == nullptr) [[unlikely]] {
      return;
    }
    cache_type::put(bex::memory::header_type::headerOf(address));
  }
};

}  // namespace _zarn_memory_cache_manager_detail

// Receive buffers of client connections.
class zarn_memory_cache_manager::byte_in_buffer_cache
    : public _zarn_memory_cache_manager_detail::typed_cache<
          &_zarn_memory_cache_manager_detail::_zarn_memory_cache_manager::_byteInBufferCache, 16> {};

// Generic byte buffers: field values and bodies the server sets on messages, serialised delete contexts.
class zarn_memory_cache_manager::generic_byte_buffer_cache
    : public _zarn_memory_cache_manager_detail::typed_cache<
          &_zarn_memory_cache_manager_detail::_zarn_memory_cache_manager::_genericByteBufferCache, 16> {};

// Client connection objects.
class zarn_memory_cache_manager::client_cache
    : public _zarn_memory_cache_manager_detail::typed_cache<
          &_zarn_memory_cache_manager_detail::_zarn_memory_cache_manager::_clientCache, 0> {};

// Client sessions, made at logon.
class zarn_memory_cache_manager::client_session_cache
    : public _zarn_memory_cache_manager_detail::typed_cache<
          &_zarn_memory_cache_manager_detail::_zarn_memory_cache_manager::_clientSessionCache, 0> {};

// Tables of the maps in which clients keep their topic entitlements.
class zarn_memory_cache_manager::client_entitlement_cache
    : public _zarn_memory_cache_manager_detail::typed_cache<
          &_zarn_memory_cache_manager_detail::_zarn_memory_cache_manager::_clientEntitlementCache, 0> {};

// Client status events, each sized to hold its strings.
class zarn_memory_cache_manager::client_status_cache
    : public _zarn_memory_cache_manager_detail::typed_cache<
          &_zarn_memory_cache_manager_detail::_zarn_memory_cache_manager::_clientStatusCache, 0> {};

// Buffers of parsed field values.
class zarn_memory_cache_manager::xpath_value_data_buffer_cache
    : public _zarn_memory_cache_manager_detail::typed_cache<
          &_zarn_memory_cache_manager_detail::_zarn_memory_cache_manager::_xpathValueDataBufferCache, 0> {};

// Kept for its reports only: parsed-field value sets come from `xpath_value_set_allocator`.
class zarn_memory_cache_manager::xpath_value_set_cache
    : public _zarn_memory_cache_manager_detail::typed_cache<
          &_zarn_memory_cache_manager_detail::_zarn_memory_cache_manager::_xpathValueSetCache, 0> {};

// Query contexts of SOW queries, deletes, expiry, views, aggregation windows and queue recovery.
class zarn_memory_cache_manager::query_context_cache
    : public _zarn_memory_cache_manager_detail::typed_cache<
          &_zarn_memory_cache_manager_detail::_zarn_memory_cache_manager::_queryContextCache, 0> {};

// Subscription objects (larger than the keep limit: every put evicts, and reuse goes through the
// eviction stack).
class zarn_memory_cache_manager::subscription_cache
    : public _zarn_memory_cache_manager_detail::typed_cache<
          &_zarn_memory_cache_manager_detail::_zarn_memory_cache_manager::_subscriptionCache, 0> {};

}  // namespace zarn
