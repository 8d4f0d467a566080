#include "toolkit/memory/page_aligned_memory.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "tests/toolkit/memory/refusing_mapping_calls.h"
#include "toolkit/logger/zarn_logger.h"
#include "toolkit/memory/mmap.h"
#include "toolkit/util/system/system.h"

namespace {

using bex::page_aligned_memory;
using bex::memory::testing::refusing_system;
using bex::memory::testing::refusing_system_installed;

class PageAlignedMemory : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { bex::system::init(); }

  const std::uint64_t page = bex::system::pageByteCount();
};

// The counts of mappings made and released since construction.
struct mapping_counts {
  std::uint64_t mapped = bex::_mmap_detail::g_mappedCount.load();
  std::uint64_t unmapped = bex::_mmap_detail::g_unmappedCount.load();

  std::uint64_t mappedSince() const { return bex::_mmap_detail::g_mappedCount.load() - mapped; }
  std::uint64_t unmappedSince() const { return bex::_mmap_detail::g_unmappedCount.load() - unmapped; }
};

bool allZero(const page_aligned_memory& memory, std::uint64_t from) {
  const auto* bytes = static_cast<const unsigned char*>(memory.memory());
  return std::all_of(bytes + from, bytes + memory.byteCount(), [](unsigned char b) { return b == 0; });
}

void fill(page_aligned_memory& memory, unsigned char value) { std::memset(memory.memory(), value, memory.byteCount()); }

bool filledWith(const page_aligned_memory& memory, std::uint64_t length, unsigned char value) {
  const auto* bytes = static_cast<const unsigned char*>(memory.memory());
  return std::all_of(bytes, bytes + length, [value](unsigned char b) { return b == value; });
}

TEST_F(PageAlignedMemory, ReservationsRoundToWholePagesAndNeverShrink) {
  struct step {
    enum { pages, size } form;
    std::uint64_t amount;
    std::uint64_t expectedPages;
  };
  const step steps[] = {
      {step::pages, 0, 0},
      {step::size, 0, 0},
      {step::size, 1, 1},
      {step::size, 100, 1},
      {step::size, page, 1},
      {step::size, page + 1, 2},
      {step::pages, 2, 2},
      {step::pages, 1, 2},
      {step::size, 2 * page - 7, 2},
      {step::pages, 5, 5},
      {step::size, 5 * page + 3, 6},
  };
  page_aligned_memory memory;
  for (const step& s : steps) {
    if (s.form == step::pages) {
      memory.reservePages(s.amount);
    } else {
      memory.reserveSize(s.amount);
    }
    const char* form = s.form == step::pages ? "pages " : "size ";
    EXPECT_EQ(memory.pages(), s.expectedPages) << form << s.amount;
    EXPECT_EQ(memory.pageCount(), s.expectedPages) << form << s.amount;
    EXPECT_EQ(memory.byteCount(), s.expectedPages * page) << form << s.amount;
    EXPECT_EQ(memory.memory() == nullptr, s.expectedPages == 0) << form << s.amount;
    if (memory.memory() != nullptr) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory.memory()) % page, 0u);
    }
  }
}

TEST_F(PageAlignedMemory, ConstructionMapsZeroedPagesAndDestructionUnmapsThem) {
  const mapping_counts counts;
  {
    page_aligned_memory memory(3);
    EXPECT_EQ(memory.byteCount(), 3 * page);
    EXPECT_TRUE(allZero(memory, 0));
    fill(memory, 0xA5);
    EXPECT_EQ(counts.mappedSince(), 1u);
    EXPECT_EQ(counts.unmappedSince(), 0u);
  }
  EXPECT_EQ(counts.unmappedSince(), 1u);
}

TEST_F(PageAlignedMemory, ClearReleasesTheRegionAndAllowsANewOne) {
  const mapping_counts counts;
  page_aligned_memory memory;
  memory.clear();
  EXPECT_EQ(counts.unmappedSince(), 0u);

  memory.reservePages(2);
  fill(memory, 0x11);
  memory.clear();
  EXPECT_EQ(memory.memory(), nullptr);
  EXPECT_EQ(memory.byteCount(), 0u);
  EXPECT_EQ(counts.unmappedSince(), 1u);

  memory.reserveSize(1);
  EXPECT_EQ(memory.pages(), 1u);
  EXPECT_TRUE(allZero(memory, 0));
}

TEST_F(PageAlignedMemory, GrowthKeepsTheContentsAndZeroesTheAddedPages) {
  page_aligned_memory memory(1);
  fill(memory, 0x3C);
  memory.reservePages(4);
  ASSERT_EQ(memory.byteCount(), 4 * page);
  EXPECT_TRUE(filledWith(memory, page, 0x3C));
  EXPECT_TRUE(allZero(memory, page));
}

TEST_F(PageAlignedMemory, GrowthThatMustMoveKeepsTheContents) {
  page_aligned_memory memory(2);
  fill(memory, 0x5A);
  // A mapping right after the region leaves no room to grow in place.
  char* after = static_cast<char*>(memory.memory()) + memory.byteCount();
  void* guard = ::mmap(after, page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  const bool guarded = guard == after;
  void* before = memory.memory();

  memory.reserveSize(6 * page - 1);
  ASSERT_EQ(memory.byteCount(), 6 * page);
  if (guarded) {
    EXPECT_NE(memory.memory(), before);
  }
  EXPECT_TRUE(filledWith(memory, 2 * page, 0x5A));
  EXPECT_TRUE(allZero(memory, 2 * page));
  if (guard != MAP_FAILED) {
    ::munmap(guard, page);
  }
}

TEST_F(PageAlignedMemory, RefusedResizeCopiesIntoAFreshRegion) {
  page_aligned_memory memory(2);
  fill(memory, 0x77);
  void* before = memory.memory();
  const mapping_counts counts;
  {
    const refusing_system_installed installed(0, ENOMEM);
    refusing_system::refuseRemap = true;
    memory.reservePages(3);
  }
  ASSERT_EQ(memory.byteCount(), 3 * page);
  EXPECT_NE(memory.memory(), before);
  EXPECT_TRUE(filledWith(memory, 2 * page, 0x77));
  EXPECT_TRUE(allZero(memory, 2 * page));
  EXPECT_EQ(counts.mappedSince(), 1u);
  EXPECT_EQ(counts.unmappedSince(), 1u);
}

using PageAlignedMemoryDeathTest = PageAlignedMemory;

TEST_F(PageAlignedMemoryDeathTest, FailuresEndTheProcess) {
  ::unsetenv("ZARN_ABORT");
  EXPECT_EXIT(page_aligned_memory{0}, ::testing::ExitedWithCode(255),
              "mmap byte count       = 0\n(.|\n)*ZARN active map count");
  EXPECT_EXIT(page_aligned_memory{}.reservePages(std::numeric_limits<std::uint64_t>::max() / 2),
              ::testing::ExitedWithCode(255), "exiting: mmap failed: out of memory\\.");
  EXPECT_EXIT(page_aligned_memory{}.reserveSize(std::numeric_limits<std::uint64_t>::max() - 1),
              ::testing::ExitedWithCode(255), "exiting: mmap failed: out of memory\\.");
  EXPECT_EXIT(
      {
        const refusing_system_installed installed(0, ENOMEM);
        refusing_system::mapAtNull = true;
        page_aligned_memory memory(1);
      },
      ::testing::ExitedWithCode(255), "exiting: mmap failed: out of memory\\.");
  const std::string refusedUnmap = "2C-0026 munmap failed:\n size requested = " + std::to_string(page) +
                                   " bytes\n errno          = Device or resource busy\n(.|\n)*"
                                   "exiting: page_aligned_memory munmap failed with errno = Device or resource busy\\.";
  EXPECT_EXIT(
      {
        bex::zarn_logger::init();
        page_aligned_memory memory(1);
        const refusing_system_installed installed(0, ENOMEM);
        refusing_system::refuseUnmap = true;
        memory.clear();
      },
      ::testing::ExitedWithCode(255), refusedUnmap);
}

}  // namespace
