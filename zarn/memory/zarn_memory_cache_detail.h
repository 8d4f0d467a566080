#pragma once

#include <cstdint>

namespace zarn::_zarn_memory_cache_manager_detail {

// One empty tag per named cache: each makes its cache type, its per-thread manager's thread-local pointer
// and its overflow map's thread tracker types of their own.
namespace _byte_out_buffer_detail {
struct unique {};
}  // namespace _byte_out_buffer_detail
namespace _byte_in_buffer_detail {
struct unique {};
}  // namespace _byte_in_buffer_detail
namespace _generic_byte_buffer_detail {
struct unique {};
}  // namespace _generic_byte_buffer_detail
namespace _client_detail {
struct unique {};
}  // namespace _client_detail
namespace _client_session_detail {
struct unique {};
}  // namespace _client_session_detail
namespace _client_entitlement_detail {
struct unique {};
}  // namespace _client_entitlement_detail
namespace _client_status_detail {
struct unique {};
}  // namespace _client_status_detail
namespace _xpath_value_data_buffer_detail {
struct unique {};
}  // namespace _xpath_value_data_buffer_detail
namespace _xpath_value_set_detail {
struct unique {};
}  // namespace _xpath_value_set_detail
namespace _query_context_detail {
struct unique {};
}  // namespace _query_context_detail
namespace _subscription_detail {
struct unique {};
}  // namespace _subscription_detail

// The traits of one named memory cache (the contract of toolkit/memory/mpsc_memory_cache_traits.h):
// smallest block total with its header, largest usable size a return keeps, granularity of block totals
// and the flag set (1: blocks of 1 MiB or more are mappings of their own; 2: overflow starts enabled).
template <typename Tag, std::uint64_t Minimum, std::uint64_t KeepLimit, std::uint64_t Granularity, std::uint64_t Flags>
struct default_cache_traits {
  using unique = Tag;
  static constexpr std::uint64_t minimum = Minimum;
  static constexpr std::uint64_t keepLimit = KeepLimit;
  static constexpr std::uint64_t granularity = Granularity;
  static constexpr std::uint64_t flags = Flags;
};

using byte_out_buffer_traits = default_cache_traits<_byte_out_buffer_detail::unique, 1536, 262144, 128, 3>;
using byte_in_buffer_traits = default_cache_traits<_byte_in_buffer_detail::unique, 1024, 262144, 1024, 1>;
using generic_byte_buffer_traits = default_cache_traits<_generic_byte_buffer_detail::unique, 1024, 4096, 1024, 1>;
using client_traits = default_cache_traits<_client_detail::unique, 512, 4096, 128, 0>;
using client_session_traits = default_cache_traits<_client_session_detail::unique, 1536, 4096, 128, 0>;
using client_entitlement_traits = default_cache_traits<_client_entitlement_detail::unique, 512, 16384, 512, 0>;
using client_status_traits = default_cache_traits<_client_status_detail::unique, 512, 4096, 128, 0>;
using xpath_value_data_buffer_traits = default_cache_traits<_xpath_value_data_buffer_detail::unique, 256, 2048, 128, 0>;
using xpath_value_set_traits = default_cache_traits<_xpath_value_set_detail::unique, 16384, 131072, 16384, 0>;
using query_context_traits = default_cache_traits<_query_context_detail::unique, 1024, 4096, 128, 0>;
using subscription_traits = default_cache_traits<_subscription_detail::unique, 512, 1024, 128, 0>;

// The traits of the four slab allocators (the contract of toolkit/memory/mpsc_slab_allocator_traits.h):
// header bytes in front of the caller's area, the page-rounded block size above which a block is a mapping
// of its own, the smallest slab, the room below which a carve retires the current slab, and whether one
// emptied slab is kept as a spare.
namespace _sow_delete_detail {
struct allocator_traits {
  static constexpr std::uint64_t header_byte_count = 128;
  static constexpr std::uint64_t large_block_byte_count = 524288;
  static constexpr std::uint64_t slab_byte_count = 524288;
  static constexpr std::uint64_t retire_byte_count = 1024;
  static constexpr bool keep_free_slab = true;
  static constexpr bool adaptive_slab_size = false;
};
}  // namespace _sow_delete_detail

namespace _xpath_value_set_detail {
struct allocator_traits {
  static constexpr std::uint64_t header_byte_count = 64;
  static constexpr std::uint64_t large_block_byte_count = 8388608;
  static constexpr std::uint64_t slab_byte_count = 8388608;
  static constexpr std::uint64_t retire_byte_count = 4096;
  static constexpr bool keep_free_slab = true;
  static constexpr bool adaptive_slab_size = false;
};
}  // namespace _xpath_value_set_detail

namespace _sow_listener_update_detail {
struct allocator_traits {
  static constexpr std::uint64_t header_byte_count = 24;
  static constexpr std::uint64_t large_block_byte_count = 1048576;
  static constexpr std::uint64_t slab_byte_count = 1048576;
  static constexpr std::uint64_t retire_byte_count = 256;
  static constexpr bool keep_free_slab = false;
  static constexpr bool adaptive_slab_size = false;
};
}  // namespace _sow_listener_update_detail

// Fixed 128-byte blocks with a 16-byte header: never a mapping of their own, never adaptive.
namespace direct_byte_allocator {
struct allocator_traits {
  static constexpr std::uint64_t slab_byte_count = 1048576;
  static constexpr std::uint64_t retire_byte_count = 128;
  static constexpr bool keep_free_slab = false;
};
}  // namespace direct_byte_allocator

// The calling thread's XPath value set switch: false until the thread calls
// `zarn_memory_cache_manager::xpath_value_set_allocator::init`, which sets it for the rest of the thread's
// life. While it is set the thread takes value sets from its own slab allocator, and a `reap` it calls
// also reclaims that registry's set-aside allocators.
inline constinit thread_local bool t_xpathValueSetSwitch = false;

}  // namespace zarn::_zarn_memory_cache_manager_detail
