#include "zarn/memory/direct_buffer_allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "zarn/memory/_zarn_memory_cache_manager.h"
#include "zarn/memory/zarn_memory_cache_manager.h"

namespace {

using zarn::zarn_memory_cache_manager;
using direct = zarn_memory_cache_manager::direct_buffer_allocator;
using allocator_type = zarn::_zarn_memory_cache_manager_detail::direct_buffer_allocator_registry::allocator_type;

constexpr std::uint64_t kSlabByteCount = 1048576;
constexpr std::uint64_t kBlocksPerSlab = kSlabByteCount / 128;

// The two words in front of a record: its allocator and its slab (lowest bit: released).
struct record_header {
  allocator_type* allocator;
  std::uintptr_t slab;
};

const record_header& headerOf(void* record) { return static_cast<const record_header*>(record)[-1]; }

class DirectBufferAllocator : public ::testing::Test {
 protected:
  void SetUp() override { zarn_memory_cache_manager::init(); }
  void TearDown() override { zarn_memory_cache_manager::terminate(); }
};

TEST_F(DirectBufferAllocator, RecordsAre112WritableBytes16IntoAlignedBlocks) {
  void* first = direct::allocate();
  void* second = direct::allocate();
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % 128, 16u);
  EXPECT_EQ(static_cast<char*>(second) - static_cast<char*>(first), 128);
  std::memset(first, 0xEE, direct::kByteCount);
  std::memset(second, 0xEE, direct::kByteCount);
  EXPECT_EQ(headerOf(first).allocator, headerOf(second).allocator);
  direct::deallocate(first);
  direct::deallocate(second);
  direct::deallocate(nullptr);
}

TEST_F(DirectBufferAllocator, TwoThreadsCarveFromTwoSlabsAndAThirdFreesAFullSlab) {
  std::vector<void*> firstThreadRecords;
  void* secondThreadRecord = nullptr;
  std::thread first([&] {
    // One slab's worth and one more, so that the first slab is full and no longer carved from.
    for (std::uint64_t i = 0; i <= kBlocksPerSlab; ++i) {
      firstThreadRecords.push_back(direct::allocate());
    }
  });
  std::thread second([&] { secondThreadRecord = direct::allocate(); });
  first.join();
  second.join();

  allocator_type* allocator = headerOf(firstThreadRecords.front()).allocator;
  EXPECT_NE(allocator, headerOf(secondThreadRecord).allocator);
  EXPECT_NE(headerOf(firstThreadRecords.front()).slab, headerOf(secondThreadRecord).slab);
  EXPECT_NE(headerOf(firstThreadRecords.front()).slab, headerOf(firstThreadRecords.back()).slab);
  EXPECT_EQ(allocator->_mmapByteCount.load(), 2 * kSlabByteCount);

  std::thread third([&] {
    for (std::uint64_t i = 0; i < kBlocksPerSlab; ++i) {
      direct::deallocate(firstThreadRecords[i]);
    }
  });
  third.join();
  EXPECT_EQ(allocator->_munmapByteCount.load(), kSlabByteCount) << "the full slab is unmapped, no spare kept";
  EXPECT_EQ(allocator->deallocateCount(), kBlocksPerSlab);

  direct::deallocate(firstThreadRecords.back());
  direct::deallocate(secondThreadRecord);
}

TEST_F(DirectBufferAllocator, AnEndedThreadsAllocatorIsReclaimedOnceItsRecordsAreFreed) {
  void* record = nullptr;
  std::thread owner([&] {
    record = direct::allocate();
    zarn_memory_cache_manager::threadTerminate();
  });
  owner.join();
  auto& registry = zarn::_zarn_memory_cache_manager_detail::g_pMemoryCacheManager->_directBufferAllocator;
  EXPECT_EQ(registry.reapCount(), 1u);
  zarn_memory_cache_manager::reap();
  EXPECT_EQ(registry.reapCount(), 1u) << "a record is still out";
  direct::deallocate(record);
  zarn_memory_cache_manager::reap();
  EXPECT_EQ(registry.reapCount(), 0u);
  EXPECT_EQ(registry.allocatorCount(), 0u);
}

}  // namespace
