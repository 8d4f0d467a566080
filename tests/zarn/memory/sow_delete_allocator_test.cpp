#include "zarn/memory/sow_delete_allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>

#include "zarn/memory/_zarn_memory_cache_manager.h"
#include "zarn/memory/zarn_memory_cache_manager.h"

namespace {

using zarn::zarn_memory_cache_manager;
using sow_delete = zarn_memory_cache_manager::sow_delete_allocator;

auto& registry() { return zarn::_zarn_memory_cache_manager_detail::g_pMemoryCacheManager->_sowDeleteAllocator; }

// The block's three header words, 128 bytes before the caller's address.
struct block_header {
  std::uint64_t byteCount;
  void* allocator;
  std::uintptr_t slab;
};

const block_header& headerOf(void* record) {
  return *reinterpret_cast<const block_header*>(static_cast<char*>(record) - 128);
}

class SowDeleteAllocator : public ::testing::Test {
 protected:
  void SetUp() override { zarn_memory_cache_manager::init(); }
  void TearDown() override { zarn_memory_cache_manager::terminate(); }
};

TEST_F(SowDeleteAllocator, RecordsTakeTheirSizePlus128RoundedUpFromTheThreadsSlab) {
  struct row {
    std::uint64_t size;
    std::uint64_t blockByteCount;
  };
  for (const row r : {row{0, 128}, row{256, 384}, row{384, 512}, row{385, 640}}) {
    void* record = sow_delete::allocate(r.size);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(record) % 128, 0u) << r.size;
    EXPECT_EQ(headerOf(record).byteCount, r.blockByteCount) << r.size;
    EXPECT_NE(headerOf(record).slab, 0u) << r.size;
    std::memset(record, 0x33, r.size);
    sow_delete::deallocate(record);
  }
  EXPECT_EQ(registry().threadAllocator()->_mmapByteCount.load(), 524288u) << "one 512 KiB slab";
}

TEST_F(SowDeleteAllocator, ARecordTooLargeForASlabIsAMappingOfItsOwnUnmappedByItsRelease) {
  void* record = sow_delete::allocate(524288);
  EXPECT_EQ(headerOf(record).slab, 0u);
  auto* allocator = registry().threadAllocator();
  const std::uint64_t mapped = allocator->_mmapByteCount.load();
  EXPECT_GE(mapped, 524288u + 128);
  std::thread other([record] { sow_delete::deallocate(record); });
  other.join();
  EXPECT_EQ(allocator->_munmapByteCount.load(), mapped);
  sow_delete::deallocate(nullptr);
}

}  // namespace
