#include "toolkit/memory/mpsc_slab_allocator.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "tests/toolkit/memory/slab_allocator_test_traits.h"
#include "toolkit/memory/mmap_stats.h"
#include "toolkit/memory/mpsc_fixed_byte_count_slab_allocator.h"
#include "toolkit/memory/mpsc_slab_allocator_clock.h"
#include "toolkit/util/system/time.h"

namespace {

using bex::memory::memory_slab;
using bex::memory::_mpsc_slab_allocator_detail::pageRound;

using namespace slab_allocator_test;

// The threshold equals the slab size, with the widest header.
struct wide_header_traits {
  static constexpr std::uint64_t header_byte_count = 128;
  static constexpr std::uint64_t large_block_byte_count = 512 * KiB;
  static constexpr std::uint64_t slab_byte_count = 512 * KiB;
  static constexpr std::uint64_t retire_byte_count = 1024;
  static constexpr bool keep_free_slab = true;
  static constexpr bool adaptive_slab_size = false;
};

struct adaptive_traits {
  static constexpr std::uint64_t header_byte_count = 32;
  static constexpr std::uint64_t large_block_byte_count = 1 * MiB;
  static constexpr std::uint64_t slab_byte_count = 64 * KiB;
  static constexpr std::uint64_t retire_byte_count = 512;
  static constexpr bool keep_free_slab = true;
  static constexpr bool adaptive_slab_size = true;
};

using no_spare_traits = no_spare_traits_of<1 * MiB>;  // no spare: an emptied completed slab is unmapped
using fixed_traits = fixed_traits_of<1 * MiB, false>;
using spare_allocator = bex::memory::mpsc_slab_allocator<spare_traits>;
using no_spare_allocator = bex::memory::mpsc_slab_allocator<no_spare_traits>;
using wide_allocator = bex::memory::mpsc_slab_allocator<wide_header_traits>;
using adaptive_allocator = bex::memory::mpsc_slab_allocator<adaptive_traits>;
using fixed_allocator = bex::memory::mpsc_fixed_byte_count_slab_allocator<fixed_traits>;

// An allocator created for the test and destroyed with it.
template <typename Allocator>
struct owned {
  Allocator* a = Allocator::create();
  ~owned() { Allocator::destroy(a); }
  Allocator* operator->() const { return a; }
};

template <typename Allocator>
memory_slab* current(Allocator* a) {
  return a->_pCurrentSlab.load();
}

template <typename Allocator>
std::uint64_t remaining(Allocator* a) {
  const memory_slab* slab = current(a);
  return slab->_allocatedByteCount - slab->_get.getValue();
}

// The shares of a slab that its blocks and the allocator's own share account for: the owner's prepaid
// shares in its current slab are left out.
template <typename Allocator>
std::uint64_t sharesOf(Allocator* a, const memory_slab* slab) {
  return slab->_sharedCount.load() - (slab == current(a) ? a->_prepaidShares : 0);
}

// A request whose block is exactly `blockByteCount` bytes.
constexpr std::uint64_t requestFor(std::uint64_t blockByteCount) { return blockByteCount - 128; }

template <typename Allocator>
typename Allocator::block_header* headerOf(void* p) {
  return Allocator::_header(p);
}

TEST(MpscSlabAllocator, BlockSizeIsTheRequestPlus128RoundedUpTo128) {
  const struct {
    std::uint64_t request, block;
  } cases[] = {{0, 128}, {1, 256}, {127, 256}, {128, 256}, {129, 384}, {1000, 1152}};
  owned<spare_allocator> a;
  for (const auto& c : cases) {
    EXPECT_EQ(spare_allocator::blockByteCount(c.request), c.block) << c.request;
    const std::uint64_t before = a->_allocateByteCount.load();
    void* p = a->allocate(c.request);
    EXPECT_EQ(headerOf<spare_allocator>(p)->_byteCount, c.block) << c.request;
    EXPECT_EQ(a->_allocateByteCount.load() - before, c.block) << c.request;
  }
  EXPECT_EQ(a->_allocateCount.load(), std::size(cases));
}

TEST(MpscSlabAllocator, BlocksFollowOneAnotherAlignedWithTheirHeaderInFront) {
  owned<spare_allocator> a;
  owned<no_spare_allocator> b;
  owned<wide_allocator> c;
  auto check = [](auto* allocator, std::uint64_t headerByteCount) {
    using allocator_type = std::remove_pointer_t<decltype(allocator)>;
    auto* first = static_cast<std::byte*>(allocator->allocate(100));
    auto* second = static_cast<std::byte*>(allocator->allocate(300));
    const memory_slab* slab = current(allocator);
    EXPECT_EQ(first - headerByteCount, slab->_pData);
    EXPECT_EQ(second, first + 256);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(second - headerByteCount) % 128, 0u);
    auto* header = headerOf<allocator_type>(second);
    EXPECT_EQ(header->_byteCount, 512u);
    EXPECT_EQ(header->_pAllocator, allocator);
    EXPECT_EQ(header->_slab, reinterpret_cast<std::uintptr_t>(slab));
    EXPECT_EQ(slab->_refCount.getValue(), 2u);
    EXPECT_EQ(sharesOf(allocator, slab), 3u);  // the allocator's share and the two blocks
    EXPECT_EQ(slab->_slabId, 1u);
    EXPECT_EQ(slab->tid, static_cast<std::uint64_t>(::gettid()));
    allocator_type::deallocate(first);
    EXPECT_EQ(headerOf<allocator_type>(first)->_slab & 1, 1u);  // marked released
    EXPECT_EQ(slab->derefCount(), 1u);
    EXPECT_EQ(sharesOf(allocator, slab), 2u);
    EXPECT_EQ(allocator->deallocateByteCount(), 256u);
    EXPECT_EQ(allocator->deallocateCount(), 1u);
  };
  check(a.a, 64);
  check(b.a, 24);
  check(c.a, 128);
}

// Releases on the creating thread count in the owner-only parts, other threads' in the shared ones, and
// every reader's figure is their sum; a large block always counts in the shared parts.
TEST(MpscSlabAllocator, OwnerReleasesCountApartFromOtherThreadsAndTheFiguresAreTheSums) {
  auto check = [](auto* allocator, auto allocateOne, std::uint64_t blockByteCount) {
    using allocator_type = std::remove_pointer_t<decltype(allocator)>;
    void* own = allocateOne(allocator);
    void* other = allocateOne(allocator);
    memory_slab* slab = current(allocator);
    allocator_type::deallocate(own);
    EXPECT_EQ(allocator->_ownerDeallocateCount.load(), 1u);
    EXPECT_EQ(allocator->_ownerDeallocateByteCount.load(), blockByteCount);
    EXPECT_EQ(slab->_ownerDerefCount.load(), 1u);
    EXPECT_EQ(allocator->_deallocateCount.load(), 0u);
    EXPECT_EQ(slab->_derefCount.load(), 0u);

    std::thread([other] { allocator_type::deallocate(other); }).join();
    EXPECT_EQ(allocator->_ownerDeallocateCount.load(), 1u);
    EXPECT_EQ(allocator->_deallocateCount.load(), 1u);
    EXPECT_EQ(allocator->_deallocateByteCount.load(), blockByteCount);
    EXPECT_EQ(slab->_derefCount.load(), 1u);
    EXPECT_EQ(allocator->deallocateCount(), 2u);
    EXPECT_EQ(allocator->deallocateByteCount(), 2 * blockByteCount);
    EXPECT_EQ(slab->derefCount(), 2u);
    EXPECT_EQ(sharesOf(allocator, slab), 1u);  // only the allocator's share is left
  };
  owned<spare_allocator> a;
  owned<fixed_allocator> f;
  check(
      a.a, [](spare_allocator* allocator) { return allocator->allocate(100); }, 256);
  check(
      f.a, [](fixed_allocator* allocator) { return allocator->allocate(); }, 128);

  void* large = a->allocate(requestFor(2 * MiB));
  spare_allocator::deallocate(large);
  EXPECT_EQ(a->_ownerDeallocateCount.load(), 1u);
  EXPECT_EQ(a->_deallocateCount.load(), 2u);
  EXPECT_EQ(a->deallocateByteCount(), 2 * 256 + 2 * MiB);
}

// A slab emptied by both kinds of release is reused with the sum as its last release count and both
// parts cleared.
TEST(MpscSlabAllocator, ASpareEmptiedByBothPathsResetsBothParts) {
  owned<spare_allocator> a;
  void* own = a->allocate(requestFor(32 * KiB));
  memory_slab* spare = current(a.a);
  void* other = a->allocate(requestFor(32 * KiB));
  void* next = a->allocate(0);  // completes `spare`
  spare_allocator::deallocate(own);
  std::thread([other] { spare_allocator::deallocate(other); }).join();
  ASSERT_EQ(a->_pFreeSlab, spare);
  void* fill = a->allocate(requestFor(64 * KiB - 256));  // slab 2 is full after this
  void* reuse = a->allocate(0);
  ASSERT_EQ(current(a.a), spare);
  EXPECT_EQ(spare->_lastDerefCount.load(), 2u);
  EXPECT_EQ(spare->_ownerDerefCount.load(), 0u);
  EXPECT_EQ(spare->_derefCount.load(), 0u);
  for (void* p : {next, fill, reuse}) {
    spare_allocator::deallocate(p);
  }
  EXPECT_EQ(a->deallocateCount(), a->_allocateCount.load());
  EXPECT_EQ(a->deallocateByteCount(), a->_allocateByteCount.load());
}

// A block whose page-rounded size exceeds the traits' threshold gets its own mapping, outside every slab.
TEST(MpscSlabAllocator, LargeBlocksGetAMappingOfTheirOwnPerTraitsThreshold) {
  auto check = [](auto* allocator, std::uint64_t threshold) {
    using allocator_type = std::remove_pointer_t<decltype(allocator)>;
    void* inSlab = allocator->allocate(requestFor(threshold));
    EXPECT_NE(headerOf<allocator_type>(inSlab)->_slab, 0u) << threshold;
    const std::uint64_t slabs = allocator->_slabCount.load();
    const std::uint64_t mapped = allocator->_mmapByteCount.load();

    void* large = allocator->allocate(requestFor(threshold) + 1);
    auto* header = headerOf<allocator_type>(large);
    const std::uint64_t mappedSize = threshold + 4096;
    EXPECT_EQ(header->_slab, 0u);
    EXPECT_EQ(header->_byteCount, mappedSize);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(header) % 4096, 0u);
    EXPECT_EQ(allocator->_mmapByteCount.load() - mapped, mappedSize);
    EXPECT_EQ(allocator->_slabCount.load(), slabs);
    static_cast<char*>(large)[mappedSize - allocator_type::header_byte_count - 1] = 1;  // all of it is usable

    const std::uint64_t unmapped = allocator->_munmapByteCount.load();
    allocator_type::deallocate(large);
    EXPECT_EQ(allocator->_munmapByteCount.load() - unmapped, mappedSize);
    EXPECT_EQ(allocator->deallocateCount(), 1u);
    EXPECT_EQ(allocator->deallocateByteCount(), mappedSize);
    EXPECT_EQ(allocator->_slabSet.size(), slabs);
    allocator_type::deallocate(inSlab);
  };
  owned<spare_allocator> a;
  owned<wide_allocator> b;
  check(a.a, 1 * MiB);
  check(b.a, 512 * KiB);
}

TEST(MpscSlabAllocator, ACarveLeavingLessThanTheMarginRetiresTheSlab) {
  owned<spare_allocator> a;
  a->allocate(0);
  memory_slab* first = current(a.a);
  // Leaves exactly the margin: the slab stays current.
  a->allocate(requestFor(remaining(a.a) - 1024));
  EXPECT_EQ(current(a.a), first);
  // Leaves less: retired at once, its allocator share dropped.
  void* last = a->allocate(0);
  EXPECT_EQ(current(a.a), nullptr);
  EXPECT_EQ(first->_completeCount.getValue(), 1u);
  EXPECT_EQ(first->_sharedCount.getValue(), 3u);
  // The next request would fit in what is left, but starts a new slab.
  a->allocate(0);
  EXPECT_NE(current(a.a), first);
  EXPECT_EQ(a->_slabCount.load(), 2u);
  spare_allocator::deallocate(last);
}

TEST(MpscSlabAllocator, AFreshOrReusedSlabIsNeverRetiredByItsFirstBlock) {
  owned<spare_allocator> a;
  void* filling = a->allocate(requestFor(64 * KiB - 128));  // 128 bytes left, far below the margin
  memory_slab* first = current(a.a);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(remaining(a.a), 128u);
  EXPECT_EQ(first->_completeCount.getValue(), 0u);
  void* last = a->allocate(0);  // still fits: carved, and only now retired
  EXPECT_EQ(current(a.a), nullptr);

  // The same for the spare when it comes back into use.
  spare_allocator::deallocate(filling);
  spare_allocator::deallocate(last);
  ASSERT_EQ(a->_pFreeSlab, first);
  void* again = a->allocate(requestFor(64 * KiB - 128));
  EXPECT_EQ(current(a.a), first);
  EXPECT_EQ(remaining(a.a), 128u);
  EXPECT_EQ(first->_completeCount.getValue(), 0u);
  spare_allocator::deallocate(again);
}

TEST(MpscSlabAllocator, TheCurrentSlabStaysWhileCurrentEvenWithEveryBlockBack) {
  owned<no_spare_allocator> a;
  void* p = a->allocate(10);
  memory_slab* slab = current(a.a);
  no_spare_allocator::deallocate(p);
  EXPECT_EQ(current(a.a), slab);
  EXPECT_EQ(sharesOf(a.a, slab), 1u);
  EXPECT_TRUE(a->_slabSet.contains(1));
  EXPECT_EQ(a->_munmapByteCount.load(), 0u);
}

TEST(MpscSlabAllocator, AnIdleCurrentSlabIsCarvedFromItsStartAgain) {
  owned<no_spare_allocator> a;
  void* first = a->allocate(10);
  void* held = a->allocate(10);
  no_spare_allocator::deallocate(first);
  void* next = a->allocate(10);  // a block is still out: carving goes on
  EXPECT_GT(next, held);
  no_spare_allocator::deallocate(held);
  no_spare_allocator::deallocate(next);
  void* again = a->allocate(10);
  EXPECT_EQ(again, first);
  no_spare_allocator::deallocate(again);

  void* half = a->allocate(requestFor(512 * KiB));
  EXPECT_EQ(half, first);
  no_spare_allocator::deallocate(half);
  void* larger = a->allocate(requestFor(768 * KiB));  // no longer fits behind, but the slab is empty
  EXPECT_EQ(larger, first);
  EXPECT_EQ(a->_slabCount.getValue(), 1u);
  EXPECT_EQ(a->_mmapByteCount.load(), 1 * MiB);
  no_spare_allocator::deallocate(larger);
}

// An idle current slab is restarted only for a block it can hold; a larger one (still below the
// large-block threshold) goes to a new slab of its own size, and the idle one becomes the spare.
TEST(MpscSlabAllocator, AnIdleCurrentSlabSmallerThanTheBlockIsNotRestarted) {
  const std::uint64_t requests[] = {64 * KiB, 300000, requestFor(1 * MiB - 128)};
  for (std::uint64_t request : requests) {
    owned<spare_allocator> a;
    spare_allocator::deallocate(a->allocate(10));
    memory_slab* idle = current(a.a);
    auto* block = static_cast<std::byte*>(a->allocate(request));
    const memory_slab* slab = spare_allocator::_slabOf(headerOf<spare_allocator>(block));
    ASSERT_NE(slab, idle) << request;
    EXPECT_EQ(slab->_allocatedByteCount, pageRound(spare_allocator::blockByteCount(request))) << request;
    EXPECT_LE(block + request, slab->_pData + slab->_allocatedByteCount) << request;
    EXPECT_EQ(a->_pFreeSlab, idle) << request;
    spare_allocator::deallocate(block);
  }
}

TEST(MpscSlabAllocator, ACompletedSlabGoesWhenItsLastBlockReturnsWithoutASpare) {
  owned<no_spare_allocator> a;
  void* first = a->allocate(requestFor(1 * MiB));  // fills the first slab
  memory_slab* slab = current(a.a);
  void* second = a->allocate(0);  // completes it: only `first` holds it now
  EXPECT_EQ(slab->_completeCount.getValue(), 1u);
  EXPECT_EQ(a->_munmapByteCount.load(), 0u);
  no_spare_allocator::deallocate(first);
  EXPECT_EQ(a->_munmapByteCount.load(), 1 * MiB);
  EXPECT_FALSE(a->_slabSet.contains(1));
  EXPECT_EQ(a->_slabSet.size(), 1u);
  no_spare_allocator::deallocate(second);
}

TEST(MpscSlabAllocator, TheSpareIsReusedWhenLargeEnough) {
  owned<spare_allocator> a;
  void* first = a->allocate(requestFor(64 * KiB));
  memory_slab* spare = current(a.a);
  void* second = a->allocate(requestFor(64 * KiB));  // completes `spare`, fills slab 2
  spare_allocator::deallocate(first);
  ASSERT_EQ(a->_pFreeSlab, spare);
  EXPECT_EQ(a->_freeSlabCount.load(), 1u);
  EXPECT_EQ(spare->_isFreeList.getValue(), 1u);
  EXPECT_TRUE(a->_slabSet.contains(spare->_slabId));  // the spare keeps its id
  const std::uint64_t mapped = a->_mmapByteCount.load();

  a->allocate(0);  // slab 2 is full: the spare comes back, reset
  EXPECT_EQ(current(a.a), spare);
  EXPECT_EQ(a->_mmapByteCount.load(), mapped);
  EXPECT_EQ(a->_slabCount.load(), 2u);
  EXPECT_EQ(a->_pFreeSlab, nullptr);
  EXPECT_EQ(a->_freeSlabCount.load(), 0u);
  EXPECT_EQ(spare->_isFreeList.getValue(), 0u);
  EXPECT_EQ(spare->_resetCount.getValue(), 1u);
  EXPECT_EQ(spare->_lastRefCount.getValue(), 1u);
  EXPECT_EQ(spare->_lastDerefCount.getValue(), 1u);
  EXPECT_EQ(spare->_lastGet.getValue(), 64 * KiB);
  EXPECT_EQ(spare->_refCount.getValue(), 1u);
  EXPECT_EQ(spare->_get.getValue(), 128u);
  EXPECT_EQ(spare->derefCount(), 0u);
  EXPECT_EQ(spare->_completeCount.getValue(), 0u);
  EXPECT_EQ(sharesOf(a.a, spare), 2u);
  spare_allocator::deallocate(second);
}

TEST(MpscSlabAllocator, ASpareSmallerThanTheNextBlockIsUnmappedAndANewSlabMapped) {
  owned<spare_allocator> a;
  void* first = a->allocate(requestFor(64 * KiB));
  void* second = a->allocate(requestFor(64 * KiB));
  spare_allocator::deallocate(first);
  ASSERT_NE(a->_pFreeSlab, nullptr);

  a->allocate(100 * KiB);  // larger than the 64 KiB spare
  EXPECT_EQ(a->_munmapByteCount.load(), 64 * KiB);
  EXPECT_EQ(a->_pFreeSlab, nullptr);
  EXPECT_FALSE(a->_slabSet.contains(1));
  EXPECT_EQ(a->_slabCount.load(), 3u);
  EXPECT_EQ(current(a.a)->_allocatedByteCount, 104 * KiB);  // the 100 KiB + 128 block, page-rounded
  spare_allocator::deallocate(second);
}

TEST(MpscSlabAllocator, InternalTerminateReleasesEverySlabOnce) {
  spare_allocator* a = spare_allocator::create();
  void* first = a->allocate(requestFor(64 * KiB));
  a->allocate(requestFor(64 * KiB));
  spare_allocator::deallocate(first);  // slab 1 becomes the spare
  a->allocate(requestFor(64 * KiB));   // slab 1 current again, slab 2 completed and held
  a->allocate(0);                      // slab 3
  ASSERT_EQ(a->_slabSet.size(), 3u);

  a->_internalTerminate();
  EXPECT_EQ(a->_munmapByteCount.load(), a->_mmapByteCount.load());
  EXPECT_EQ(a->_mmapByteCount.load(), 3 * 64 * KiB);
  EXPECT_EQ(current(a), nullptr);
  a->_internalTerminate();
  EXPECT_EQ(a->_munmapByteCount.load(), 3 * 64 * KiB);
  spare_allocator::destroy(a);  // terminates no more
}

TEST(MpscSlabAllocator, DestroyReleasesTheSlabsOfAnAllocatorNeverTerminated) {
  no_spare_allocator* a = no_spare_allocator::create();
  a->allocate(requestFor(1 * MiB));
  a->allocate(0);
  const std::uint64_t before = bex::_mmap_detail::g_unmappedByteCount.load();
  no_spare_allocator::destroy(a);
  EXPECT_EQ(bex::_mmap_detail::g_unmappedByteCount.load() - before, 2 * MiB);
}

TEST(MpscSlabAllocator, ReleaseIgnoresNullAndBlocksNamingNoAllocator) {
  alignas(128) std::byte block[256] = {};
  spare_allocator::deallocate(nullptr);
  spare_allocator::deallocate(block + 64);  // a zeroed header names no allocator
  fixed_allocator::deallocate(block + 16);
  SUCCEED();
}

TEST(MpscSlabAllocator, FixedBlocksAre128BytesWithAnAllocatorAndSlabHeader) {
  owned<fixed_allocator> a;
  auto* first = static_cast<std::byte*>(a->allocate());
  auto* second = static_cast<std::byte*>(a->allocate());
  const memory_slab* slab = current(a.a);
  EXPECT_EQ(first - 16, slab->_pData);
  EXPECT_EQ(second, first + 128);
  const auto* header = fixed_allocator::_header(second);
  EXPECT_EQ(header->_pAllocator, a.a);
  EXPECT_EQ(header->_slab, reinterpret_cast<std::uintptr_t>(slab));
  EXPECT_EQ(slab->_allocatedByteCount, 1 * MiB);
  EXPECT_EQ(a->_allocateByteCount.load(), 256u);
  fixed_allocator::deallocate(first);
  EXPECT_EQ(a->deallocateByteCount(), 128u);
  EXPECT_EQ(a->deallocateCount(), 1u);

  // 8192 blocks fill a 1 MiB slab; the last carve leaves nothing and retires it.
  std::vector<void*> blocks;
  while (current(a.a) == slab) {
    blocks.push_back(a->allocate());
  }
  EXPECT_EQ(blocks.size(), 8192u - 2);
  EXPECT_EQ(slab->_completeCount.getValue(), 1u);
  for (void* block : blocks) {
    fixed_allocator::deallocate(block);
  }
  fixed_allocator::deallocate(second);
  EXPECT_EQ(a->_munmapByteCount.load(), 1 * MiB);  // no spare: the emptied slab went
}

std::string hex(const void* address) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%016" PRIXPTR, reinterpret_cast<std::uintptr_t>(address));
  return text;
}

// Releasing the spare slab once more reports it, then both slabs of the set, and the allocator forgets it.
TEST(MpscSlabAllocator, ReleasingTheSpareAgainWritesTheDoubleFreeReport) {
  owned<spare_allocator> a;
  void* first = a->allocate(requestFor(64 * KiB));
  memory_slab* spare = current(a.a);
  void* second = a->allocate(0);
  memory_slab* live = current(a.a);
  spare_allocator::deallocate(first);
  ASSERT_EQ(a->_pFreeSlab, spare);

  testing::internal::CaptureStderr();
  a->_deallocateSlab(spare);
  const std::string report = testing::internal::GetCapturedStderr();

  const std::string heading =
      "mpsc_slab_allocator double free:"
      "\n calling thread = " +
      std::to_string(::gettid()) +
      "\n in hash set    = 1"
      "\n p_             = " +
      hex(spare) + "\n _tid           = " + std::to_string(::gettid()) + "\n _pCurrentSlab  = " + hex(live) +
      "\n _freeSlabCount = 1"
      "\nSlab @ ";
  EXPECT_EQ(report.substr(0, heading.size()), heading);
  ASSERT_EQ(report.back(), '\n');

  // Slab blocks: the released one, then the set in bucket order (ids 1, 2).
  const std::string label = "\n this                  = ";
  std::vector<std::string> listed;
  for (std::size_t at = report.find(label); at != std::string::npos; at = report.find(label, at + 1)) {
    listed.push_back(report.substr(at + label.size(), 18));
  }
  EXPECT_EQ(listed, (std::vector<std::string>{hex(spare), hex(spare), hex(live)}));
  EXPECT_NE(report.find("\n _isFreeList           = 1\n"), std::string::npos);
  EXPECT_NE(report.find("\n _allocatedByteCount   = 65536\n"), std::string::npos);

  // Forgotten as the spare and in the set, so nothing releases it again.
  EXPECT_EQ(a->_pFreeSlab, nullptr);
  EXPECT_EQ(a->_freeSlabCount.load(), 0u);
  EXPECT_FALSE(a->_slabSet.contains(1));
  EXPECT_EQ(a->_munmapByteCount.load(), 64 * KiB);
  spare_allocator::deallocate(second);
}

// ---- adaptive slab sizes, under a clock the test moves ----

std::atomic<std::uint64_t> g_fakeTicks{1'000'000'000};
std::uint64_t fakeTicks() noexcept { return g_fakeTicks.load(); }

class MpscSlabAllocatorAdaptiveSize : public testing::Test {
 protected:
  void SetUp() override {
    _savedFrequency = bex::system::time::g_coreFrequency;
    bex::system::time::setFrequency(1'000'000'000);  // a tick is a nanosecond
    bex::memory::slab_clock::setTickSource(&fakeTicks);
  }
  void TearDown() override {
    bex::memory::slab_clock::setTickSource(nullptr);
    bex::system::time::setFrequency(_savedFrequency);
  }

  static void advance(double seconds) { g_fakeTicks += static_cast<std::uint64_t>(seconds * 1e9); }

  // Carves until the current slab is retired, then starts the next one; returns its size. Every block
  // stays out, so no spare interferes.
  std::uint64_t nextSlab() {
    while (current(_a.a) != nullptr) {
      _held.push_back(_a->allocate(requestFor(std::min(remaining(_a.a), 1 * MiB))));
    }
    _held.push_back(_a->allocate(0));
    return current(_a.a)->_allocatedByteCount;
  }

  std::uint64_t _savedFrequency = 0;
  owned<adaptive_allocator> _a;
  std::vector<void*> _held;
};

TEST_F(MpscSlabAllocatorAdaptiveSize, DoublesWhileFastDropsAfterASecondAndKeepsBetween) {
  EXPECT_EQ(_a->_nextSlabByteCount, 64 * KiB);
  _held.push_back(_a->allocate(0));
  EXPECT_EQ(current(_a.a)->_allocatedByteCount, 128 * KiB);  // the first slab is already doubled
  for (std::uint64_t expected = 256 * KiB; expected <= 64 * MiB; expected *= 2) {
    EXPECT_EQ(nextSlab(), expected);
  }
  EXPECT_EQ(nextSlab(), 64 * MiB);  // capped

  const struct {
    double pause;
    std::uint64_t size;
  } steps[] = {{1.5, 64 * KiB},  {0.1, 128 * KiB}, {0.5, 128 * KiB}, {0.25, 128 * KiB},
               {1.0, 128 * KiB}, {0.2, 256 * KiB}, {1.01, 64 * KiB}};
  for (const auto& step : steps) {
    advance(step.pause);
    EXPECT_EQ(nextSlab(), step.size) << "after a pause of " << step.pause << " s";
    EXPECT_EQ(_a->_nextSlabByteCount, step.size);
  }
}

TEST_F(MpscSlabAllocatorAdaptiveSize, ABlockLargerThanTheBaseSizesItsSlab) {
  advance(2.0);
  _held.push_back(_a->allocate(200 * KiB));
  EXPECT_EQ(current(_a.a)->_allocatedByteCount, 200 * KiB + 4096);
  EXPECT_EQ(_a->_nextSlabByteCount, 200 * KiB + 4096);
}

// ---- allocation transactions ----

TEST(MpscSlabAllocatorTransaction, WithoutASlabToCompleteTheEndDoesNothing) {
  owned<no_spare_allocator> a;
  no_spare_allocator::allocate_transaction tx(a.a, 100);
  a->_startAllocateTransaction(tx);
  EXPECT_EQ(tx._pSlab, current(a.a));
  EXPECT_EQ(static_cast<std::byte*>(tx._pBlock) - 24, current(a.a)->_pData);
  EXPECT_FALSE(tx._complete);
  EXPECT_EQ(tx._pCompleteSlab, nullptr);
  a->_endAllocateTransaction(tx);
  EXPECT_EQ(current(a.a)->_completeCount.getValue(), 0u);
  EXPECT_EQ(sharesOf(a.a, current(a.a)), 2u);
}

TEST(MpscSlabAllocatorTransaction, ALargeBlockHasNoSlab) {
  owned<no_spare_allocator> a;
  no_spare_allocator::allocate_transaction tx(a.a, 2 * MiB);
  a->_startAllocateTransaction(tx);
  EXPECT_EQ(tx._pSlab, nullptr);
  EXPECT_FALSE(tx._complete);
  a->_endAllocateTransaction(tx);
  no_spare_allocator::deallocate(tx._pBlock);
  EXPECT_EQ(a->_munmapByteCount.load(), a->_mmapByteCount.load());
}

TEST(MpscSlabAllocatorTransaction, TheSlabLeftBehindIsCompletedOnlyByTheEnd) {
  owned<no_spare_allocator> a;
  void* filling = a->allocate(requestFor(1 * MiB));
  memory_slab* full = current(a.a);

  no_spare_allocator::allocate_transaction tx(a.a, 0);
  a->_startAllocateTransaction(tx);
  EXPECT_TRUE(tx._complete);
  EXPECT_FALSE(tx._completeHoldsBlock);
  EXPECT_EQ(tx._pCompleteSlab, full);
  EXPECT_NE(tx._pSlab, full);
  EXPECT_EQ(full->_completeCount.getValue(), 0u);

  // Its last block returns between the two steps: the end step releases it.
  no_spare_allocator::deallocate(filling);
  EXPECT_EQ(a->_munmapByteCount.load(), 0u);
  a->_endAllocateTransaction(tx);
  EXPECT_EQ(a->_munmapByteCount.load(), 1 * MiB);
  EXPECT_FALSE(a->_slabSet.contains(1));
  no_spare_allocator::deallocate(tx._pBlock);
}

TEST(MpscSlabAllocatorTransaction, ARetiringCarveCompletesTheSlabHoldingTheBlock) {
  owned<adaptive_allocator> a;
  a->allocate(0);
  memory_slab* slab = current(a.a);
  a->allocate(requestFor(remaining(a.a) - 1024));

  adaptive_allocator::allocate_transaction tx(a.a, 0);
  a->_startAllocateTransaction(tx);  // leaves 896 bytes, above the 512-byte margin
  EXPECT_FALSE(tx._complete);
  a->_endAllocateTransaction(tx);
  adaptive_allocator::allocate_transaction last(a.a, 300);  // leaves 384
  a->_startAllocateTransaction(last);
  EXPECT_TRUE(last._complete);
  EXPECT_TRUE(last._completeHoldsBlock);
  EXPECT_EQ(last._pCompleteSlab, slab);
  EXPECT_EQ(last._pSlab, slab);
  EXPECT_EQ(current(a.a), nullptr);
  EXPECT_EQ(slab->_completeCount.getValue(), 0u);
  a->_endAllocateTransaction(last);
  EXPECT_EQ(slab->_completeCount.getValue(), 1u);
  EXPECT_EQ(slab->_sharedCount.getValue(), 4u);  // the four blocks, no allocator share
}

}  // namespace
