#include "toolkit/util/memory/spsc_mem_cache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "toolkit/memory/mmap.h"

namespace {

using cache_type = bex::spsc_mem_cache;
constexpr std::uint64_t kFirst = 262144;

std::uint64_t mappingSizeOf(const cache_type::mem_chunk& chunk) {
  std::uint64_t size;
  std::memcpy(&size, chunk._pData - 4096, sizeof size);
  return size;
}

// Reserves until exactly `used` bytes of the first chunk are taken.
void fillFirstChunkTo(cache_type& cache, std::uint64_t used) {
  cache.reserve(used);
  ASSERT_EQ(cache.currentChunk()._usedByteCount, used);
  ASSERT_EQ(&cache.currentChunk(), &cache.firstChunk());
}

TEST(SpscMemCache, StartsWithOneMappedChunk) {
  cache_type cache;
  EXPECT_EQ(cache.totalByteCount(), kFirst);
  EXPECT_EQ(cache.reserveCount(), 0u);
  EXPECT_EQ(cache.addedChunkCount(), 0u);
  EXPECT_EQ(cache.firstChunk()._byteCount, kFirst);
  EXPECT_EQ(mappingSizeOf(cache.firstChunk()), 0x42000u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(cache.firstChunk()._pData) % 4096, 0u);
}

TEST(SpscMemCache, RequestsAreRoundedToEightBytes) {
  cache_type cache;
  const auto first = cache.reserve(1);
  EXPECT_EQ(first.pData, cache.firstChunk()._pData);
  EXPECT_EQ(first.byteCount, 1u);
  const auto empty = cache.reserve(0);
  EXPECT_EQ(empty.pData, first.pData + 8);
  const auto next = cache.reserve(13);
  EXPECT_EQ(next.pData, first.pData + 8);
  EXPECT_EQ(next.byteCount, 13u);
  EXPECT_EQ(cache.currentChunk()._usedByteCount, 24u);
  EXPECT_EQ(cache.reserveCount(), 3u);
  std::memset(next.pData, 0xAB, 16);
}

TEST(SpscMemCache, ChunkKeepsSixteenBytesOfSlack) {
  {
    cache_type cache;
    fillFirstChunkTo(cache, kFirst - 24);
    const auto served = cache.reserve(8);
    EXPECT_EQ(served.pData, cache.firstChunk()._pData + kFirst - 24);
    EXPECT_EQ(cache.addedChunkCount(), 0u);
  }
  {
    cache_type cache;
    fillFirstChunkTo(cache, kFirst - 16);
    const auto served = cache.reserve(8);
    EXPECT_EQ(cache.addedChunkCount(), 1u);
    EXPECT_EQ(served.pData, cache.currentChunk()._pData);
    EXPECT_EQ(cache.currentChunk()._byteCount, kFirst);
    EXPECT_EQ(cache.totalByteCount(), 2 * kFirst);
  }
}

TEST(SpscMemCache, LargeRequestsOpenDoubledChunks) {
  const struct {
    std::uint64_t request;
    std::uint64_t chunk;
    std::uint64_t mapping;
  } cases[] = {
      {300000, 524288, 532480},
      {kFirst - 8, 524288, 532480},  // 262144 < request + 16
      {kFirst - 16, kFirst, 270336},
      {1048577, 2097152, 2105344},
  };
  for (const auto& c : cases) {
    cache_type cache;
    cache.reserve(8);  // the request cannot fit the first chunk either way
    const auto before = bex::_mmap_detail::g_mappedByteCount.load();
    const auto served = cache.reserve(c.request);
    EXPECT_EQ(bex::_mmap_detail::g_mappedByteCount.load() - before, c.mapping) << c.request;
    EXPECT_EQ(cache.currentChunk()._byteCount, c.chunk) << c.request;
    EXPECT_EQ(mappingSizeOf(cache.currentChunk()), c.mapping) << c.request;
    EXPECT_EQ(served.pData, cache.currentChunk()._pData);
    EXPECT_EQ(cache.totalByteCount(), kFirst + c.chunk);
    std::memset(served.pData, 1, c.request);
  }
}

TEST(SpscMemCache, ResetRewindsTheFirstChunkAndReleasesTheOthers) {
  cache_type cache;
  for (int i = 0; i < 20; ++i) cache.reserve(100000);
  const std::uint64_t added = cache.addedChunkCount();
  ASSERT_GT(added, 5u);
  EXPECT_GT(cache.totalByteCount(), kFirst);

  const auto unmappedBefore = bex::_mmap_detail::g_unmappedCount.load();
  cache.requestReset();
  cache.requestReset();  // two requests before the next reserve: one reset
  EXPECT_EQ(cache.reserveCount(), 20u);
  const auto first = cache.reserve(10);
  EXPECT_EQ(bex::_mmap_detail::g_unmappedCount.load() - unmappedBefore, added);
  EXPECT_EQ(first.pData, cache.firstChunk()._pData);
  EXPECT_EQ(cache.reserveCount(), 1u);
  EXPECT_EQ(cache.totalByteCount(), kFirst);
  EXPECT_EQ(cache.addedChunkCount(), 0u);

  const auto second = cache.reserve(10);
  EXPECT_EQ(second.pData, first.pData + 16);
  EXPECT_EQ(cache.reserveCount(), 2u);
}

TEST(SpscMemCache, DestructionUnmapsEveryChunk) {
  const auto unmappedBefore = bex::_mmap_detail::g_unmappedCount.load();
  std::uint64_t added = 0;
  {
    cache_type cache;
    for (int i = 0; i < 4; ++i) cache.reserve(200000);
    added = cache.addedChunkCount();
  }
  EXPECT_EQ(bex::_mmap_detail::g_unmappedCount.load() - unmappedBefore, added + 1);
}

TEST(SpscMemCacheDeathTest, ImpossibleRequestEndsTheProcess) {
  EXPECT_DEATH(
      {
        cache_type cache;
        cache.reserve(~std::uint64_t(0));
      },
      "mmap failed: out of memory");
}

}  // namespace
