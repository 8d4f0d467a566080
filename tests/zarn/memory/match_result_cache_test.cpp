#include "zarn/memory/match_result_cache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

using match_results = zarn::zarn_memory_cache_manager::match_result_cache;

TEST(MatchResultCache, GrantsWholeKibibytesOfHeap) {
  struct row {
    std::uint64_t size;
    std::uint64_t granted;
  };
  for (const row r : {row{0, 1024}, row{1, 1024}, row{1023, 1024}, row{1024, 1024}, row{1025, 2048}, row{5000, 5120}}) {
    std::uint64_t granted = 0;
    void* block = match_results::get(r.size, granted);
    EXPECT_EQ(granted, r.granted) << r.size;
    std::memset(block, 0x66, granted);
    match_results::put(block);
  }
  match_results::put(nullptr);
}

TEST(MatchResultCache, RequestsNoBlockCouldHoldEndTheProcessInsteadOfWrapping) {
  std::uint64_t granted = 0;
  EXPECT_EXIT(match_results::get(UINT64_MAX - 10, granted), ::testing::ExitedWithCode(255),
              "allocate failed: out of memory");
}

}  // namespace
