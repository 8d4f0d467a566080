#include "zarn/memory/direct_buffer_allocator.h"

#include "zarn/memory/_zarn_memory_cache_manager.h"

namespace zarn {

using _zarn_memory_cache_manager_detail::direct_buffer_allocator_registry;
using _zarn_memory_cache_manager_detail::g_pMemoryCacheManager;

void* zarn_memory_cache_manager::direct_buffer_allocator::allocate() {
  return g_pMemoryCacheManager->_directBufferAllocator.allocate();
}

void zarn_memory_cache_manager::direct_buffer_allocator::deallocate(void* record) {
  direct_buffer_allocator_registry::deallocate(record);
}

}  // namespace zarn
