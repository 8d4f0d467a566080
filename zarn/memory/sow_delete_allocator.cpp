#include "zarn/memory/sow_delete_allocator.h"

#include "zarn/memory/_zarn_memory_cache_manager.h"

namespace zarn {

using _zarn_memory_cache_manager_detail::g_pMemoryCacheManager;
using _zarn_memory_cache_manager_detail::sow_delete_allocator_registry;

void* zarn_memory_cache_manager::sow_delete_allocator::allocate(std::uint64_t size) {
  return g_pMemoryCacheManager->_sowDeleteAllocator.allocate(size);
}

void zarn_memory_cache_manager::sow_delete_allocator::deallocate(void* record) {
  sow_delete_allocator_registry::deallocate(record);
}

}  // namespace zarn
