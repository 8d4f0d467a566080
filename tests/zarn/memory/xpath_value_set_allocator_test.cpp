#include "zarn/memory/xpath_value_set_allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <utility>

#include "toolkit/memory/allocate.h"
#include "zarn/memory/_zarn_memory_cache_manager.h"
#include "zarn/memory/release_prefix.h"
#include "zarn/memory/zarn_memory_cache_manager.h"

namespace {

using zarn::zarn_memory_cache_manager;
using value_sets = zarn_memory_cache_manager::xpath_value_set_allocator;
using registry_type = zarn::_zarn_memory_cache_manager_detail::xpath_value_set_allocator_registry;
using allocator_type = registry_type::allocator_type;
using prefix = zarn::_zarn_memory_cache_manager_detail::release_prefix<value_sets::kPrefixByteCount>;

registry_type& registry() {
  return zarn::_zarn_memory_cache_manager_detail::g_pMemoryCacheManager->_xpathValueSetAllocator;
}

// The slab block's size word, at the start of the block, 96 bytes before the caller's address.
std::uint64_t slabBlockByteCount(void* valueSet) {
  return *reinterpret_cast<std::uint64_t*>(static_cast<char*>(valueSet) - 96);
}

template <typename Work>
void onNewThread(Work&& work) {
  std::thread thread(std::forward<Work>(work));
  thread.join();
}

class XpathValueSetAllocator : public ::testing::Test {
 protected:
  void SetUp() override { zarn_memory_cache_manager::init(); }
  void TearDown() override { zarn_memory_cache_manager::terminate(); }
};

TEST_F(XpathValueSetAllocator, ThreadsThatDidNotOptInTakeHeapSets) {
  onNewThread([] {
    void* valueSet = value_sets::allocate(0);
    std::memset(valueSet, 0x11, 32);
    EXPECT_EQ(prefix::releaseOf(valueSet),
              static_cast<zarn::_zarn_memory_cache_manager_detail::release_function>(&bex::deallocate));
    EXPECT_EQ(prefix::ownerOf(valueSet), nullptr);
    EXPECT_EQ(registry().threadAllocator(), nullptr);
    value_sets::deallocate(valueSet);
    value_sets::deallocate(nullptr);
  });
}

TEST_F(XpathValueSetAllocator, ThreadsThatOptedInCarveSetsNinetySixBytesIntoSlabBlocks) {
  onNewThread([] {
    void* before = value_sets::allocate(100);
    value_sets::init();
    struct row {
      std::uint64_t size;
      std::uint64_t blockByteCount;
    };
    for (const row r : {row{0, 256}, row{64, 256}, row{65, 384}, row{1000, 1280}}) {
      void* valueSet = value_sets::allocate(r.size);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(valueSet) % 128, 96u) << r.size;
      EXPECT_EQ(slabBlockByteCount(valueSet), r.blockByteCount) << r.size;
      EXPECT_EQ(prefix::ownerOf(valueSet), &registry());
      std::memset(valueSet, 0x22, r.size + 32);
      value_sets::deallocate(valueSet);
    }
    EXPECT_EQ(registry().threadAllocator()->deallocateCount(), 4u);
    value_sets::deallocate(before);  // made on the heap, freed on the heap
  });
}

TEST_F(XpathValueSetAllocator, RequestsNoBlockCouldHoldEndTheProcessInsteadOfWrapping) {
  EXPECT_EXIT(value_sets::allocate(UINT64_MAX - 10), ::testing::ExitedWithCode(255), "allocate failed: out of memory");
  EXPECT_EXIT(
      {
        value_sets::init();
        value_sets::allocate(UINT64_MAX - 10);
      },
      ::testing::ExitedWithCode(255), "allocate failed: out of memory");
}

TEST_F(XpathValueSetAllocator, ASetIsFreedTheWayItWasMadeOnWhateverThread) {
  void* slabSet = nullptr;
  allocator_type* allocator = nullptr;
  onNewThread([&] {
    value_sets::init();
    slabSet = value_sets::allocate(200);
    allocator = registry().threadAllocator();
  });
  void* heapSet = value_sets::allocate(200);  // this thread never opted in
  onNewThread([&] {
    value_sets::init();
    value_sets::deallocate(heapSet);
  });
  onNewThread([&] { value_sets::deallocate(slabSet); });
  EXPECT_EQ(allocator->_allocateCount.load(), 1u);
  EXPECT_EQ(allocator->deallocateCount(), 1u);
}

}  // namespace
