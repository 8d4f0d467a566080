#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "toolkit/util/memory/spsc_mem_cache.h"

namespace {

struct range {
  char* pData;
  std::uint64_t byteCount;
  unsigned char fill;
};

// A producer fills batches of ranges (some larger than a chunk); a consumer checks each batch, requests
// the reset and hands the turn back. The producer's next reserve must start over at the first chunk, and
// no byte is touched by both threads without the hand-over between them.
TEST(SpscMemCacheConcurrency, ConsumerRequestsTheResetProducerCarriesItOut) {
  bex::spsc_mem_cache cache;
  constexpr int kRounds = 200;
  std::vector<range> batch;
  std::atomic<int> turn{0};  // odd: the consumer holds the batch
  std::atomic<int> corrupt{0};
  std::atomic<std::uint64_t> totalSeen{0};

  std::thread consumer([&] {
    for (int round = 0; round < kRounds; ++round) {
      while (turn.load() != 2 * round + 1) std::this_thread::yield();
      for (const range& r : batch) {
        for (std::uint64_t i = 0; i < r.byteCount; i += 97) {
          if (static_cast<unsigned char>(r.pData[i]) != r.fill) corrupt.fetch_add(1);
        }
      }
      cache.requestReset();
      totalSeen.store(cache.totalByteCount());
      turn.store(2 * round + 2);
    }
  });

  int wrongRestart = 0;
  for (int round = 0; round < kRounds; ++round) {
    while (turn.load() != 2 * round) std::this_thread::yield();
    batch.clear();
    for (int i = 0; i < 40; ++i) {
      const std::uint64_t size = (i % 13 == 12) ? 300000 : 64 + 8 * (i + round % 7);
      const auto reserved = cache.reserve(size);
      if (i == 0 && round > 0 && (reserved.pData != cache.firstChunk()._pData || cache.reserveCount() != 1)) {
        ++wrongRestart;
      }
      const auto fill = static_cast<unsigned char>(round * 40 + i);
      std::memset(reserved.pData, fill, size);
      batch.push_back({reserved.pData, size, fill});
    }
    turn.store(2 * round + 1);
  }
  consumer.join();
  EXPECT_EQ(corrupt.load(), 0);
  EXPECT_EQ(wrongRestart, 0);
  EXPECT_GT(totalSeen.load(), 0u);
}

}  // namespace
