#include <gtest/gtest.h>
#include <sched.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "tests/toolkit/memory/memory_cache_test_traits.h"
#include "toolkit/memory/mpsc_memory_cache.h"

namespace bex::memory {
namespace {

using testing::byte_out_cache;
using testing::client_cache;

// Hands blocks from the owner to one returning thread.
class block_ring {
 public:
  void push(header_type* block) {
    const std::uint64_t tail = _tail.load(std::memory_order_relaxed);
    while (tail - _head.load(std::memory_order_acquire) == kSize) {
      sched_yield();
    }
    _slots[tail % kSize] = block;
    _tail.store(tail + 1, std::memory_order_release);
  }
  header_type* pop() {
    const std::uint64_t head = _head.load(std::memory_order_relaxed);
    if (head == _tail.load(std::memory_order_acquire)) {
      return nullptr;
    }
    header_type* block = _slots[head % kSize];
    _head.store(head + 1, std::memory_order_release);
    return block;
  }
  void close() { _closed.store(true, std::memory_order_release); }
  bool closed() const { return _closed.load(std::memory_order_acquire); }

 private:
  static constexpr std::uint64_t kSize = 256;
  std::array<header_type*, kSize> _slots{};
  alignas(64) std::atomic<std::uint64_t> _head{0};
  alignas(64) std::atomic<std::uint64_t> _tail{0};
  alignas(64) std::atomic<bool> _closed{false};
};

// Returns every block of its ring until the ring is closed and empty.
template <typename Cache>
void returnAll(block_ring& ring) {
  for (;;) {
    if (header_type* block = ring.pop()) {
      // Touch the caller's area as a user would before giving the block back.
      std::memset(header_type::dataOf(block), 0x5A, 16);
      Cache::put(block);
    } else if (ring.closed()) {
      if (header_type* last = ring.pop()) {
        Cache::put(last);
        continue;
      }
      return;
    } else {
      sched_yield();
    }
  }
}

template <typename Cache>
Cache* newCache() {
  return ::new (bex::memory::aligned::allocate(sizeof(Cache))) Cache(nullptr, 1, "owner");
}

template <typename Cache>
void destroy(Cache* cache) {
  cache->~Cache();
  bex::memory::aligned::deallocate(cache);
}

TEST(MemoryCacheConcurrency, OwnerGetsWhileOthersPutAndTransactionsSplice) {
  constexpr int kPutters = 4;
  constexpr int kGets = 60000;
  client_cache* cache = newCache<client_cache>();
  std::vector<std::unique_ptr<block_ring>> rings;
  std::vector<std::thread> putters;
  for (int i = 0; i < kPutters; ++i) {
    rings.push_back(std::make_unique<block_ring>());
    putters.emplace_back([ring = rings.back().get()] { returnAll<client_cache>(*ring); });
  }
  std::uint64_t sizeSeed = 12345;
  for (int i = 0; i < kGets; ++i) {
    sizeSeed = sizeSeed * 6364136223846793005ULL + 1442695040888963407ULL;
    const std::uint64_t size = (sizeSeed >> 33) % 6000;
    header_type* block = testing::take(*cache, size);
    if (i % 5 == 0) {
      client_cache::put(block);  // the owner's own return, on the owner path when kept
    } else {
      rings[i % kPutters]->push(block);
    }
    if (i % 64 == 63) {
      ASSERT_TRUE(cache->start_put_tx());
      std::vector<header_type*> own;
      for (int k = 0; k < 8; ++k) {
        own.push_back(testing::take(*cache, (size + k * 300) % 5000));
      }
      for (header_type* block : own) {
        client_cache::put(block);
      }
      cache->end_put_tx();
    }
  }
  for (auto& ring : rings) {
    ring->close();
  }
  for (std::thread& putter : putters) {
    putter.join();
  }

  cache_stats stats;
  cache->getStats(stats);
  EXPECT_EQ(stats.getCount, stats.putCount);
  EXPECT_GT(stats.hitCount, 0u);
  EXPECT_GT(cache->_ownerPutCount.load(), 0u);
  EXPECT_GT(cache->_putCount.load(), 0u);
  EXPECT_TRUE(cache->deactivate());
  EXPECT_TRUE(cache->isReapable());
  cache->getStats(stats);
  EXPECT_EQ(stats.byteCount, 0u);
  EXPECT_EQ(stats.allocationCount, stats.evictionCount);
  destroy(cache);
}

// The owner stops and deactivates its cache while returns are still under way, its own included; a
// reaper destroys the cache the moment its counts balance. Returns that free blocks, release overflow
// slabs or clear the inactive cache must all be over by then.
TEST(MemoryCacheConcurrency, ReaperNeverDestroysCacheWhileReturnsAreUnderWay) {
  constexpr int kPutters = 3;
  constexpr int kRounds = 100;
  constexpr int kBlocks = 1500;
  constexpr int kKeptByOwner = 8;
  for (int round = 0; round < kRounds; ++round) {
    // Published to the reaper by `deactivated`.
    byte_out_cache* cache = nullptr;
    std::vector<std::unique_ptr<block_ring>> rings;
    std::vector<std::thread> putters;
    for (int i = 0; i < kPutters; ++i) {
      rings.push_back(std::make_unique<block_ring>());
      putters.emplace_back([ring = rings.back().get()] { returnAll<byte_out_cache>(*ring); });
    }
    std::atomic<bool> deactivated{false};
    std::thread reaper([&cache, &deactivated] {
      while (!deactivated.load(std::memory_order_acquire)) {
        sched_yield();
      }
      // Spins without yielding so that it strikes as soon as the counts balance.
      while (!cache->isReapable()) {
      }
      destroy(cache);
    });
    std::thread owner([&] {
      // Made on the thread that takes from it, as the per-thread manager does, so that this thread's
      // returns use the owner path.
      cache = newCache<byte_out_cache>();
      cache->setOverflowMaxSlabByteCount(1048576);
      std::vector<header_type*> kept;
      for (int i = 0; i < kBlocks; ++i) {
        std::uint64_t granted = 0;
        header_type* block;
        if (i % 3 == 0) {
          block = header_type::headerOf(cache->_getOverflow(1000 + i, granted));
        } else {
          block = testing::take(*cache, (i * 37) % 3000);
        }
        if (i % 7 == 1 && kept.size() < kKeptByOwner) {
          kept.push_back(block);
        } else if (i % 7 == 2) {
          byte_out_cache::put(block);
        } else {
          rings[i % kPutters]->push(block);
        }
      }
      cache->deactivate();
      deactivated.store(true, std::memory_order_release);
      // The owner's last returns reach an inactive cache while the reaper waits to strike.
      for (header_type* block : kept) {
        byte_out_cache::put(block);
      }
      for (auto& ring : rings) {
        ring->close();
      }
    });
    owner.join();
    for (std::thread& putter : putters) {
      putter.join();
    }
    reaper.join();
  }
}

}  // namespace
}  // namespace bex::memory
