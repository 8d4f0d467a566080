#include "zarn/memory/sow_listener_update_cache.h"

#include "toolkit/util/system/abort.h"
#include "zarn/memory/_zarn_memory_cache_manager.h"
#include "zarn/memory/memory_allocator.h"
#include "zarn/memory/release_prefix.h"

namespace zarn {

namespace {

using _zarn_memory_cache_manager_detail::g_pMemoryCacheManager;
using _zarn_memory_cache_manager_detail::sow_listener_update_allocator_registry;
using heap_allocator = _zarn_memory_cache_manager_detail::memory_allocator<256, 128>;
using prefix = _zarn_memory_cache_manager_detail::release_prefix<
    zarn_memory_cache_manager::sow_listener_update_cache::kPrefixByteCount>;

// size plus the prefix, ending the process for a request no block could hold.
std::uint64_t withPrefix(std::uint64_t size) {
  if (size > UINT64_MAX - prefix::kByteCount) [[unlikely]] {
    bex::system::abort("allocate failed: out of memory");
  }
  return size + prefix::kByteCount;
}

}  // namespace

void* zarn_memory_cache_manager::sow_listener_update_cache::slab_allocate(std::uint64_t size) {
  return prefix::write(g_pMemoryCacheManager->_sowListenerUpdateAllocator.allocate(withPrefix(size)),
                       &sow_listener_update_allocator_registry::allocator_type::deallocate);
}

void* zarn_memory_cache_manager::sow_listener_update_cache::malloc_allocate(std::uint64_t size) {
  return prefix::write(heap_allocator::allocate(withPrefix(size)), &heap_allocator::deallocate);
}

void zarn_memory_cache_manager::sow_listener_update_cache::deallocate(void* record) { prefix::release(record); }

}  // namespace zarn
