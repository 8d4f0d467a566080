#include "toolkit/memory/allocate.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "toolkit/memory/allocate_exports.h"

// Under AddressSanitizer an impossible request must come back as null, as it does from the system
// allocator, so that the toolkit's own out-of-memory path is what the death tests see.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

using bex::_allocate_detail::alignAbove;

static_assert(alignAbove(0x1000, 128) == 0x1080, "an aligned raw block moves a whole alignment");
static_assert(alignAbove(0x1010, 128) == 0x1080);
static_assert(alignAbove(0x1070, 128) == 0x1080);
static_assert(alignAbove(0x1080, 64) == 0x10C0);

TEST(Allocate, HeapBlocksAreUsableAndCallocateZeroes) {
  auto* bytes = static_cast<unsigned char*>(bex::allocate(1000));
  std::memset(bytes, 0xAB, 1000);
  bex::deallocate(bytes);

  auto* zeroes = static_cast<unsigned char*>(bex::callocate(4096));
  for (int i = 0; i < 4096; ++i) {
    ASSERT_EQ(zeroes[i], 0) << i;
  }
  bex::deallocate(zeroes);
  bex::deallocate(nullptr);
}

TEST(Allocate, ReallocateKeepsTheContentsAndNeverAnswersNull) {
  auto* bytes = static_cast<unsigned char*>(bex::reallocate(nullptr, 16));
  for (int i = 0; i < 16; ++i) {
    bytes[i] = static_cast<unsigned char>(i);
  }
  bytes = static_cast<unsigned char*>(bex::reallocate(bytes, 1 << 20));
  for (int i = 0; i < 16; ++i) {
    ASSERT_EQ(bytes[i], i);
  }
  bytes = static_cast<unsigned char*>(bex::reallocate(bytes, 0));  // a minimal block, not a release
  ASSERT_NE(bytes, nullptr);
  bex::deallocate(bytes);
}

TEST(Allocate, ExportedNamesAreTheSameFunctions) {
  auto* text = static_cast<char*>(bex_allocate(6));
  std::memcpy(text, "zarn!", 6);
  text = static_cast<char*>(bex_reallocate(text, 4096));
  EXPECT_STREQ(text, "zarn!");
  bex_deallocate(text);
  auto* zeroes = static_cast<unsigned char*>(bex_callocate(64));
  EXPECT_EQ(std::count(zeroes, zeroes + 64, 0), 64);
  bex_deallocate(zeroes);
  bex_deallocate(nullptr);
}

TEST(Allocate, AlignedBlocksKeepTheRawAddressBeforeThem) {
  std::vector<void*> blocks;
  for (std::uint64_t length : {0ULL, 1ULL, 8ULL, 127ULL, 128ULL, 129ULL, 1000ULL, 65536ULL}) {
    for (int copy = 0; copy < 4; ++copy) {
      void* block = bex::memory::aligned::allocate(length);
      const auto address = reinterpret_cast<std::uintptr_t>(block);
      const auto raw = reinterpret_cast<std::uintptr_t>(bex::memory::aligned::rawAddress(block));
      EXPECT_EQ(address % 128, 0u) << length;
      EXPECT_EQ(address, alignAbove(raw, 128)) << length;
      EXPECT_GE(address - raw, 16u) << length;
      std::memset(block, 0x5A, length);  // the whole length is usable
      blocks.push_back(block);
    }
  }
  for (std::uint64_t length : {0ULL, 100ULL, 4096ULL}) {
    // Dirty the heap first so that zeroes are not just fresh pages.
    bex::deallocate(std::memset(bex::allocate(length + 128), 0xFF, length + 128));
    auto* zeroed = static_cast<unsigned char*>(bex::memory::aligned::callocate(length));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(zeroed) % 128, 0u);
    EXPECT_EQ(static_cast<std::uint64_t>(std::count(zeroed, zeroed + length, 0)), length);
    blocks.push_back(zeroed);
  }
  void* cacheLine = bex::memory::aligned::allocate<64>(64);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(cacheLine) % 64, 0u);
  blocks.push_back(cacheLine);
  for (void* block : blocks) {
    bex::memory::aligned::deallocate(block);
  }
  bex::memory::aligned::deallocate(nullptr);
}

TEST(AllocateDeathTest, ExhaustedHeapEndsTheProcess) {
  ::unsetenv("ZARN_ABORT");
  constexpr std::uint64_t kImpossible = std::uint64_t{1} << 62;
  constexpr std::uint64_t kUnaddable = std::numeric_limits<std::uint64_t>::max() - 64;
  const char* kMessage = "exiting: allocate failed: out of memory\\.";
  const char* kZeroedMessage = "exiting: callocate failed: out of memory\\.";
  EXPECT_EXIT(bex::allocate(kImpossible), ::testing::ExitedWithCode(255), kMessage);
  EXPECT_EXIT(bex::reallocate(nullptr, kImpossible), ::testing::ExitedWithCode(255), kMessage);
  EXPECT_EXIT(bex_allocate(kImpossible), ::testing::ExitedWithCode(255), kMessage);
  EXPECT_EXIT(bex::memory::aligned::allocate(kImpossible), ::testing::ExitedWithCode(255), kMessage);
  EXPECT_EXIT(bex::memory::aligned::allocate(kUnaddable), ::testing::ExitedWithCode(255), kMessage);
  EXPECT_EXIT(bex::callocate(kImpossible), ::testing::ExitedWithCode(255), kZeroedMessage);
  EXPECT_EXIT(bex::memory::aligned::callocate(kImpossible), ::testing::ExitedWithCode(255), kZeroedMessage);
  EXPECT_EXIT(bex::memory::aligned::callocate(kUnaddable), ::testing::ExitedWithCode(255), kZeroedMessage);
}

}  // namespace
