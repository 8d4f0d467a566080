#include "zarn/memory/xpath_value_set_allocator.h"

#include "toolkit/memory/allocate.h"
#include "toolkit/util/system/abort.h"
#include "zarn/memory/_zarn_memory_cache_manager.h"
#include "zarn/memory/release_prefix.h"

namespace zarn {

namespace {

using _zarn_memory_cache_manager_detail::g_pMemoryCacheManager;
using _zarn_memory_cache_manager_detail::t_xpathValueSetSwitch;
using _zarn_memory_cache_manager_detail::xpath_value_set_allocator_registry;
using prefix = _zarn_memory_cache_manager_detail::release_prefix<
    zarn_memory_cache_manager::xpath_value_set_allocator::kPrefixByteCount>;

// Each request asks the allocator (or the heap) for this much more than the caller's size: the prefix
// and 32 bytes the caller may use beyond it.
constexpr std::uint64_t kExtraByteCount = 64;

}  // namespace

void zarn_memory_cache_manager::xpath_value_set_allocator::init() { t_xpathValueSetSwitch = true; }

void* zarn_memory_cache_manager::xpath_value_set_allocator::allocate(std::uint64_t size) {
  if (size > UINT64_MAX - kExtraByteCount) [[unlikely]] {
    bex::system::abort("allocate failed: out of memory");
  }
  if (!t_xpathValueSetSwitch) {
    return prefix::write(bex::allocate(size + kExtraByteCount), &bex::deallocate, nullptr);
  }
  xpath_value_set_allocator_registry& registry = g_pMemoryCacheManager->_xpathValueSetAllocator;
  return prefix::write(registry.allocate(size + kExtraByteCount),
                       &xpath_value_set_allocator_registry::allocator_type::deallocate, &registry);
}

void zarn_memory_cache_manager::xpath_value_set_allocator::deallocate(void* valueSet) { prefix::release(valueSet); }

}  // namespace zarn
