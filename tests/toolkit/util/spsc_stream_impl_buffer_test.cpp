#include "toolkit/util/spsc_stream_impl_buffer.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "toolkit/memory/mmap.h"

namespace {

using buffer = bex::spsc_stream_impl_buffer<bex::spsc_stream_impl_traits<1048576>>;

std::uint64_t bytesUnmapped() { return bex::_mmap_detail::g_unmappedByteCount.load(); }

// True when no page of [address, address + length) is mapped.
bool unmapped(const void* address, std::uint64_t length) {
  unsigned char residency[64];
  return ::mincore(const_cast<void*>(address), length, residency) == -1 && errno == ENOMEM;
}

TEST(SpscStreamImplBuffer, CapacityGrowsInWholePagesAndAtLeastDoubles) {
  EXPECT_EQ(buffer::traits_type::reserve_byte_count, 1048576u);
  buffer text;
  EXPECT_EQ(text.capacity(), 0u);
  EXPECT_EQ(text.data(), nullptr);
  text.reserve(1);
  EXPECT_EQ(text.capacity(), 4096u);
  text.reserve(4096);
  EXPECT_EQ(text.capacity(), 4096u) << "a reservation within the capacity changes nothing";
  text.reserve(5000);
  EXPECT_EQ(text.capacity(), 8192u);
  text.reserve(20000);
  EXPECT_EQ(text.capacity(), 20480u);

  buffer large;
  large.reserve(buffer::traits_type::reserve_byte_count);
  EXPECT_EQ(large.capacity(), 1048576u);
}

TEST(SpscStreamImplBuffer, AppendedBytesSurviveGrowth) {
  buffer text;
  std::string expected;
  for (int i = 0; i < 3000; ++i) {
    const std::string piece = "{\"journal\":" + std::to_string(i) + "},";
    text.append(piece.data(), piece.size());
    expected += piece;
  }
  ASSERT_EQ(text.length(), expected.size());
  EXPECT_EQ(std::string(text.data(), text.length()), expected);
  EXPECT_EQ(text.capacity() % 4096, 0u);
  text.append(nullptr, 0);
  EXPECT_EQ(text.length(), expected.size());
}

TEST(SpscStreamImplBuffer, AMappingThatCannotGrowInPlaceMovesWithItsBytes) {
  buffer text;
  text.append("written before the move", 23);
  char* const before = const_cast<char*>(text.data());
  // Occupy the page right after the mapping so that it cannot grow where it is.
  void* blocker = ::mmap(before + 4096, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  const bool blocked = blocker != MAP_FAILED;
  const std::uint64_t unmappedBefore = bytesUnmapped();
  text.reserve(5000);
  EXPECT_NE(text.data(), before);
  EXPECT_EQ(text.capacity(), 8192u);
  EXPECT_EQ(std::string(text.data(), text.length()), "written before the move");
  EXPECT_EQ(bytesUnmapped() - unmappedBefore, 4096u) << "the old mapping is unmapped whole";
  EXPECT_TRUE(unmapped(before, 4096));
  if (blocked) {
    ::munmap(blocker, 4096);
  }
}

TEST(SpscStreamImplBuffer, DestructionUnmapsTheWholeCapacity) {
  const std::uint64_t unmappedBefore = bytesUnmapped();
  const char* base = nullptr;
  {
    buffer text;
    text.reserve(10000);
    base = text.data();
    buffer moved(std::move(text));
    EXPECT_EQ(text.data(), nullptr);
    EXPECT_EQ(moved.capacity(), 12288u);
  }
  EXPECT_EQ(bytesUnmapped() - unmappedBefore, 12288u);
  EXPECT_TRUE(unmapped(base, 12288));
}

}  // namespace
