#include "zarn/memory/sow_listener_update_cache.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <cstring>
#include <thread>

#include "zarn/memory/_zarn_memory_cache_manager.h"
#include "zarn/memory/memory_allocator.h"
#include "zarn/memory/release_prefix.h"
#include "zarn/memory/zarn_memory_cache_manager.h"

namespace {

using zarn::zarn_memory_cache_manager;
using updates = zarn_memory_cache_manager::sow_listener_update_cache;
using heap_allocator = zarn::_zarn_memory_cache_manager_detail::memory_allocator<256, 128>;
using registry_type = zarn::_zarn_memory_cache_manager_detail::sow_listener_update_allocator_registry;
using prefix = zarn::_zarn_memory_cache_manager_detail::release_prefix<updates::kPrefixByteCount>;
using zarn::_zarn_memory_cache_manager_detail::release_function;

registry_type& registry() {
  return zarn::_zarn_memory_cache_manager_detail::g_pMemoryCacheManager->_sowListenerUpdateAllocator;
}

class SowListenerUpdateCache : public ::testing::Test {
 protected:
  void SetUp() override { zarn_memory_cache_manager::init(); }
  void TearDown() override { zarn_memory_cache_manager::terminate(); }
};

TEST_F(SowListenerUpdateCache, HeapRecordsAre256BytesOrTheirSizeWithPrefixIn128ByteSteps) {
  struct row {
    std::uint64_t size;
    std::uint64_t blockByteCount;
  };
  for (const row r : {row{0, 256}, row{192, 256}, row{247, 256}, row{248, 256}, row{249, 384}, row{1000, 1024}}) {
    EXPECT_EQ(heap_allocator::blockByteCount(r.size + 8), r.blockByteCount) << r.size;
    void* record = updates::malloc_allocate(r.size);
    EXPECT_GE(malloc_usable_size(prefix::startOf(record)), r.blockByteCount) << r.size;
    EXPECT_EQ(prefix::releaseOf(record), static_cast<release_function>(&heap_allocator::deallocate));
    std::memset(record, 0x44, r.blockByteCount - 8);
    updates::deallocate(record);
  }
}

TEST_F(SowListenerUpdateCache, SlabRecordsLie32BytesIntoBlocksOfTheThreadsSlab) {
  void* record = updates::slab_allocate(292);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(record) % 128, 32u);
  EXPECT_EQ(*reinterpret_cast<std::uint64_t*>(static_cast<char*>(record) - 32), 512u) << "the block's size word";
  EXPECT_EQ(prefix::releaseOf(record), static_cast<release_function>(&registry_type::allocator_type::deallocate));
  std::memset(record, 0x55, 292);
  auto* allocator = registry().threadAllocator();
  std::thread other([record] { updates::deallocate(record); });
  other.join();
  EXPECT_EQ(allocator->deallocateCount(), 1u);
  EXPECT_EQ(allocator->deallocateByteCount(), 512u);
  updates::deallocate(nullptr);
}

TEST_F(SowListenerUpdateCache, RequestsNoBlockCouldHoldEndTheProcessInsteadOfWrapping) {
  EXPECT_EXIT(updates::malloc_allocate(UINT64_MAX - 4), ::testing::ExitedWithCode(255),
              "allocate failed: out of memory");
  EXPECT_EXIT(updates::slab_allocate(UINT64_MAX - 4), ::testing::ExitedWithCode(255), "allocate failed: out of memory");
  EXPECT_EXIT(updates::malloc_allocate(UINT64_MAX - 200), ::testing::ExitedWithCode(255),
              "allocate failed: out of memory");
}

TEST_F(SowListenerUpdateCache, AZeroReleaseFunctionMakesTheReleaseDoNothing) {
  void* record = updates::malloc_allocate(16);
  void* start = prefix::startOf(record);
  prefix::write(start, nullptr);
  updates::deallocate(record);
  heap_allocator::deallocate(start);
}

}  // namespace
