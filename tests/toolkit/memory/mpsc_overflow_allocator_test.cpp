#include "toolkit/memory/mpsc_overflow_allocator.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "tests/toolkit/memory/memory_cache_test_traits.h"
#include "toolkit/memory/memory_cache_header.h"
#include "toolkit/memory/mmap_stats.h"
#include "toolkit/memory/mpsc_overflow_allocator_clock.h"
#include "toolkit/util/system/time.h"

namespace bex::memory {
namespace {

using allocator_type = mpsc_overflow_allocator<header_type, testing::byte_out_traits>;

constexpr std::uint64_t kMiB = 1048576;

// A clock in nanoseconds that only the test moves, with the tick multiplier set to match.
class fake_clock_test : public ::testing::Test {
 protected:
  static inline std::atomic<std::uint64_t> s_now{0};
  static std::uint64_t read() noexcept { return s_now.load(); }

  void SetUp() override {
    s_now.store(1000000000);
    _savedMultiplier = bex::system::time::g_ticksToSecondsMultiplier;
    bex::system::time::g_ticksToSecondsMultiplier = 1e-9;
    _savedClock = overflow_clock::install(&read);
  }
  void TearDown() override {
    overflow_clock::install(_savedClock);
    bex::system::time::g_ticksToSecondsMultiplier = _savedMultiplier;
  }
  static void advance(double seconds) { s_now.fetch_add(static_cast<std::uint64_t>(seconds * 1e9)); }

 private:
  double _savedMultiplier = 0;
  overflow_clock::tick_function _savedClock = nullptr;
};

using OverflowAllocator = fake_clock_test;

TEST_F(OverflowAllocator, BlockSizesAndDedicatedMappings) {
  struct size_case {
    std::uint64_t request;
    std::uint64_t overflowSize;
    bool dedicated;
  };
  for (const size_case& c : {size_case{0, 128, false}, size_case{100, 128, false}, size_case{129, 256, false},
                             size_case{kMiB, kMiB, false}, size_case{kMiB + 1, 1052672, true}}) {
    allocator_type allocator;
    std::atomic<std::uint64_t> bytes{0};
    header_type* block = allocator.allocate(c.request, bytes);
    EXPECT_EQ(block->overflowSize, c.overflowSize) << c.request;
    EXPECT_EQ(block->slab == nullptr, c.dedicated) << c.request;
    EXPECT_EQ(bytes.load(), c.dedicated ? c.overflowSize : 4 * kMiB) << c.request;
    EXPECT_EQ(allocator.getBlockCount(), 1u);
    EXPECT_EQ(allocator.getByteCount(), c.overflowSize);
    allocator.release(block, bytes);
    EXPECT_EQ(bytes.load(), c.dedicated ? 0u : 4 * kMiB) << "the current slab stays mapped";
    EXPECT_EQ(allocator.putBlockCount(), 1u);
    EXPECT_EQ(allocator.putByteCount(), c.overflowSize);
    EXPECT_EQ(allocator.unmappedByteCount(), c.dedicated ? c.overflowSize : 0u);
  }
}

TEST_F(OverflowAllocator, SlabSizeAdaptsToTheTimeBetweenSlabs) {
  allocator_type allocator;
  std::atomic<std::uint64_t> bytes{0};
  std::vector<header_type*> blocks;
  // Fills the current slab with 1 MiB blocks until it retires, then starts the next one later.
  const auto nextSlabAfter = [&](double seconds) {
    while (allocator.currentSlab() != nullptr) {
      blocks.push_back(allocator.allocate(kMiB, bytes));
    }
    advance(seconds);
    blocks.push_back(allocator.allocate(kMiB, bytes));
    return blocks.back()->slab->length;
  };
  EXPECT_EQ(nextSlabAfter(1.5), 4 * kMiB);
  EXPECT_EQ(nextSlabAfter(0.5), 2 * kMiB);
  EXPECT_EQ(nextSlabAfter(0.1), 4 * kMiB);
  EXPECT_EQ(nextSlabAfter(1.0), 2 * kMiB);
  EXPECT_EQ(nextSlabAfter(0.25), 2 * kMiB);
  EXPECT_EQ(nextSlabAfter(1.01), 4 * kMiB);
  EXPECT_EQ(allocator.slabCount(), 6u);
  for (header_type* block : blocks) {
    allocator.release(block, bytes);
  }
  EXPECT_EQ(allocator.liveSlabCount(), 1u) << "the current slab stays until reset";
  allocator.reset(bytes);
  EXPECT_EQ(bytes.load(), 0u);
  EXPECT_EQ(allocator.liveSlabCount(), 0u);
}

TEST_F(OverflowAllocator, FixedSlabSizeAndItsFloor) {
  for (const auto& [asked, used] :
       {std::pair<std::uint64_t, std::uint64_t>{kMiB, kMiB}, {4096, kMiB}, {3 * kMiB, 3 * kMiB}}) {
    allocator_type allocator;
    allocator.setSlabByteCount(asked);
    std::atomic<std::uint64_t> bytes{0};
    header_type* block = allocator.allocate(100, bytes);
    EXPECT_EQ(block->slab->length, used) << asked;
    allocator.release(block, bytes);
  }
}

TEST_F(OverflowAllocator, SlabWithLessThanMinimumLeftIsRetiredAtOnce) {
  // byte-out minimum 1536: after a carve from the current slab, 1536 bytes left keep it current and
  // 1408 retire it. (The first block of a fresh slab is never followed by the test.)
  for (const auto& [left, retired] : {std::pair<std::uint64_t, bool>{1536, false}, {1408, true}}) {
    allocator_type allocator;
    allocator.setSlabByteCount(kMiB);
    std::atomic<std::uint64_t> bytes{0};
    header_type* opener = allocator.allocate(128, bytes);
    header_type* first = allocator.allocate(kMiB - 128 - left, bytes);
    EXPECT_EQ(allocator.currentSlab() == nullptr, retired) << left;
    EXPECT_EQ(first->slab->retired.load(), retired ? 1u : 0u);
    header_type* second = allocator.allocate(1408, bytes);
    EXPECT_EQ(second->slab != first->slab, retired) << left;
    EXPECT_EQ(allocator.slabCount(), retired ? 2u : 1u);
    for (header_type* block : {opener, first, second}) {
      allocator.release(block, bytes);
    }
    allocator.reset(bytes);
    EXPECT_EQ(bytes.load(), 0u);
  }
}

TEST_F(OverflowAllocator, LastBlockOfRetiredSlabUnmapsIt) {
  allocator_type allocator;
  allocator.setSlabByteCount(kMiB);
  std::atomic<std::uint64_t> bytes{0};
  header_type* a = allocator.allocate(kMiB / 2, bytes);
  header_type* b = allocator.allocate(kMiB / 2 - 1024, bytes);
  ASSERT_EQ(allocator.currentSlab(), nullptr);
  const std::uint64_t unmappedBefore = _mmap_detail::g_unmappedByteCount.load();
  allocator.release(a, bytes);
  EXPECT_EQ(bytes.load(), kMiB);
  EXPECT_EQ(allocator.liveSlabCount(), 1u);
  allocator.release(b, bytes);
  EXPECT_EQ(bytes.load(), 0u);
  EXPECT_EQ(allocator.liveSlabCount(), 0u);
  EXPECT_EQ(allocator.unmappedByteCount(), kMiB);
  EXPECT_EQ(_mmap_detail::g_unmappedByteCount.load() - unmappedBefore, kMiB);
  EXPECT_EQ(allocator.liveMappedByteCount(), 0u);
}

TEST_F(OverflowAllocator, ResetReleasesOnlyAnIdleCurrentSlab) {
  allocator_type allocator;
  allocator.setSlabByteCount(kMiB);
  std::atomic<std::uint64_t> bytes{0};
  header_type* outstanding = allocator.allocate(kMiB / 2, bytes);
  allocator.release(allocator.allocate(kMiB / 2 - 1024, bytes), bytes);  // retires the first slab
  header_type* back = allocator.allocate(1000, bytes);                   // second slab, current
  ASSERT_NE(allocator.currentSlab(), nullptr);
  ASSERT_EQ(allocator.liveSlabCount(), 2u);

  allocator.reset(bytes);
  EXPECT_NE(allocator.currentSlab(), nullptr) << "a block of the current slab is still out";
  EXPECT_EQ(bytes.load(), 2 * kMiB);

  allocator.release(back, bytes);
  allocator.reset(bytes);
  EXPECT_EQ(allocator.currentSlab(), nullptr);
  EXPECT_EQ(allocator.liveSlabCount(), 1u);
  EXPECT_EQ(bytes.load(), kMiB);

  header_type* next = allocator.allocate(100, bytes);
  EXPECT_EQ(allocator.slabCount(), 3u);
  EXPECT_EQ(next->slab->key, 3u);
  allocator.release(outstanding, bytes);
  allocator.release(next, bytes);
  allocator.reset(bytes);
  EXPECT_EQ(bytes.load(), 0u);
  EXPECT_EQ(allocator.liveMappedByteCount(), 0u);
}

TEST_F(OverflowAllocator, DestructionUnmapsSlabsWithBlocksStillOut) {
  const std::uint64_t mappedBefore = _mmap_detail::g_mappedByteCount.load();
  const std::uint64_t unmappedBefore = _mmap_detail::g_unmappedByteCount.load();
  {
    allocator_type allocator;
    allocator.setSlabByteCount(kMiB);
    std::atomic<std::uint64_t> bytes{0};
    allocator.allocate(kMiB - 1024, bytes);
    allocator.allocate(100, bytes);
  }
  EXPECT_EQ(_mmap_detail::g_mappedByteCount.load() - mappedBefore,
            _mmap_detail::g_unmappedByteCount.load() - unmappedBefore);
}

struct counting_mapper {
  static inline int maps = 0;
  static inline int unmaps = 0;
  static inline std::uint64_t lastLength = 0;
};

TEST_F(OverflowAllocator, InstalledMappingFunctionsServeSlabsUntilUnset) {
  counting_mapper::maps = counting_mapper::unmaps = 0;
  mmap_impl impl(
      [](std::uint64_t length, int flags) {
        ++counting_mapper::maps;
        counting_mapper::lastLength = length;
        return ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | flags, -1, 0);
      },
      [](void* address, std::uint64_t length) {
        ++counting_mapper::unmaps;
        ::munmap(address, length);
      });
  allocator_type allocator;
  allocator.setMmapImpl(impl);
  std::atomic<std::uint64_t> bytes{0};
  header_type* dedicated = allocator.allocate(2 * kMiB, bytes);
  EXPECT_EQ(counting_mapper::maps, 1);
  EXPECT_EQ(counting_mapper::lastLength, 2 * kMiB);
  allocator.release(dedicated, bytes);
  EXPECT_EQ(counting_mapper::unmaps, 1);

  allocator.unsetMmapImpl();
  EXPECT_FALSE(allocator.usesMmapImpl());
  EXPECT_TRUE(allocator.installedMmapImpl().hasMap());
  allocator.release(allocator.allocate(2 * kMiB, bytes), bytes);
  EXPECT_EQ(counting_mapper::maps, 1);
  EXPECT_EQ(counting_mapper::unmaps, 1);
}

TEST(MmapImpl, RefusedMappingEndsTheProcess) {
  for (void* refused : {static_cast<void*>(nullptr), MAP_FAILED}) {
    mmap_impl impl([refused](std::uint64_t, int) { return refused; }, {});
    EXPECT_DEATH(impl.mmap(4096, 0), "allocate failed: out of memory");
  }
}

TEST(MmapImpl, EmptyFunctionsFallBackToTheToolkit) {
  mmap_impl impl;
  EXPECT_FALSE(impl.hasMap());
  EXPECT_FALSE(impl.hasUnmap());
  const std::uint64_t mappedBefore = _mmap_detail::g_mappedByteCount.load();
  void* address = impl.mmap(8192, 0);
  ASSERT_NE(address, nullptr);
  static_cast<char*>(address)[8191] = 1;
  EXPECT_EQ(_mmap_detail::g_mappedByteCount.load() - mappedBefore, 8192u);
  impl.munmap(address, 8192);
}

}  // namespace
}  // namespace bex::memory
