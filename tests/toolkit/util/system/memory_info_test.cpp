#include "toolkit/util/system/memory_info.h"

#include <gtest/gtest.h>

namespace {

using bex::system::memory::parseMemoryInfo;

constexpr const char* kMeminfo =
    "MemTotal:       16384000 kB\n"
    "MemFree:         1000000 kB\n"
    "MemAvailable:    8000000 kB\n"
    "Buffers:          200000 kB\n"
    "Cached:          3000000 kB\n"
    "SwapCached:            7 kB\n"
    "Active:          5000000 kB\n"
    "AnonPages:       2000000 kB\n"
    "Shmem:             10000 kB\n"
    "SwapTotal:       4000000 kB\n"
    "SwapFree:        3000000 kB\n"
    "AnonHugePages:     96000 kB\n"
    "HugePages_Total:      16\n"
    "HugePages_Free:        4\n"
    "HugePages_Rsvd:        1\n"
    "Hugepagesize:       2048 kB\n"
    "MemTotal:              1 kB\n";  // reading stopped at Hugepagesize

TEST(MemoryInfo, ReadsEveryFieldInBytes) {
  const auto info = parseMemoryInfo(kMeminfo);
  EXPECT_EQ(info.total, 16384000ULL << 10);
  EXPECT_EQ(info.free, 1000000ULL << 10);
  EXPECT_EQ(info.available, 8000000ULL << 10);
  EXPECT_EQ(info.anonymous, 2096000ULL << 10);
  EXPECT_EQ(info.buffers, 200000ULL << 10);
  EXPECT_EQ(info.cached, 3000000ULL << 10);
  EXPECT_EQ(info.swapTotal, 4000000ULL << 10);
  EXPECT_EQ(info.swapFree, 3000000ULL << 10);
  EXPECT_EQ(info.hugePageSize, 2048ULL << 10);
  EXPECT_EQ(info.hugePagesTotal, 16u);
  EXPECT_EQ(info.hugePagesFree, 4u);
}

TEST(MemoryInfo, AvailableFallsBackToFreeBuffersAndCached) {
  const auto info = parseMemoryInfo("MemTotal: 100 kB\nMemFree: 10 kB\nBuffers: 1 kB\nCached: 2 kB\n");
  EXPECT_EQ(info.available, 13ULL << 10);
  const auto zero = parseMemoryInfo("MemFree: 10 kB\nMemAvailable: 0 kB\nCached: 5 kB\n");
  EXPECT_EQ(zero.available, 15ULL << 10);
}

TEST(MemoryInfo, EmptyTextGivesZeros) {
  const auto info = parseMemoryInfo("");
  EXPECT_EQ(info.total, 0u);
  EXPECT_EQ(info.available, 0u);
  EXPECT_EQ(info.hugePageSize, 0u);
}

TEST(MemoryInfo, LiveHostAnswersAFraction) {
  bex::system::memory::memory_info info;
  bex::system::memory::getMemoryInfo(info);
  EXPECT_GT(info.total, 0u);
  EXPECT_LE(info.available, info.total);
  const double used = bex::system::memory::physicalMemoryUsedPct();
  EXPECT_GE(used, 0.0);
  EXPECT_LT(used, 1.0);
}

}  // namespace
