#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "zarn/memory/_zarn_memory_cache_manager.h"
#include "zarn/memory/byte_out_buffer_cache.h"
#include "zarn/memory/zarn_memory_cache_manager.h"

namespace {

using zarn::zarn_memory_cache_manager;
using byte_out = zarn_memory_cache_manager::byte_out_buffer_cache;

auto& byteOutManager() { return zarn::_zarn_memory_cache_manager_detail::g_pMemoryCacheManager->_byteOutBufferCache; }

// Blocks handed from the taking thread to one returning thread.
class handoff {
 public:
  void push(std::vector<void*>&& blocks) {
    std::lock_guard<std::mutex> guard(_mutex);
    for (void* block : blocks) {
      _blocks.push_back(block);
    }
    blocks.clear();
  }

  std::vector<void*> take() {
    std::vector<void*> taken;
    std::lock_guard<std::mutex> guard(_mutex);
    taken.swap(_blocks);
    return taken;
  }

 private:
  std::mutex _mutex;
  std::vector<void*> _blocks;
};

class ByteOutBufferCacheConcurrency : public ::testing::Test {
 protected:
  void SetUp() override { zarn_memory_cache_manager::init(); }
  void TearDown() override { zarn_memory_cache_manager::terminate(); }
};

// One thread takes blocks (heap, overflow and private-cache blocks) and gives some back itself inside put
// transactions; returning threads give the rest back inside transactions of their own; meanwhile other
// threads downgrade and upgrade, sum the overflow totals and reap. The taking thread then ends its caches,
// and once every block is back nothing of it stays: no cache to reap and no overflow memory mapped.
TEST_F(ByteOutBufferCacheConcurrency, BlocksTakenOnOneThreadComeBackFromOthersAndEverythingIsReclaimed) {
  constexpr int kReturners = 3;
  constexpr int kRounds = 2000;
  constexpr int kBlocksPerRound = 24;

  std::vector<std::unique_ptr<handoff>> handoffs;
  for (int i = 0; i < kReturners; ++i) {
    handoffs.push_back(std::make_unique<handoff>());
  }
  std::atomic<bool> takerDone{false};
  std::atomic<bool> stop{false};

  std::thread taker([&] {
    byte_out::warmup();
    void* privateCache = byte_out::createPrivateCache();
    std::vector<void*> batch;
    for (int round = 0; round < kRounds; ++round) {
      const bool inTransaction = byte_out::start_put_tx();
      for (int i = 0; i < kBlocksPerRound; ++i) {
        std::uint64_t granted = 0;
        bool overflow = (i % 4) == 0;
        const std::uint64_t request = static_cast<std::uint64_t>(64 * i + round);
        void* block = (i % 7) == 3 ? byte_out::getPrivate(privateCache, request, granted)
                                   : byte_out::get(request, granted, overflow);
        std::memset(block, i, granted);
        if ((i % 3) == 0) {
          byte_out::put(block);
        } else {
          batch.push_back(block);
        }
      }
      if (inTransaction) {
        byte_out::end_put_tx();
      }
      handoffs[static_cast<std::size_t>(round % kReturners)]->push(std::move(batch));
      batch.clear();
      if (round == kRounds / 2) {
        // Given up with blocks still queued at the returners.
        byte_out::destroyPrivateCache(privateCache);
        privateCache = byte_out::createPrivateCache();
      }
    }
    byte_out::destroyPrivateCache(privateCache);
    zarn_memory_cache_manager::threadTerminate();
    takerDone = true;
  });

  std::vector<std::thread> returners;
  for (int r = 0; r < kReturners; ++r) {
    returners.emplace_back([&, r] {
      for (;;) {
        const bool last = takerDone.load();
        std::vector<void*> blocks = handoffs[static_cast<std::size_t>(r)]->take();
        const bool inTransaction = byte_out::start_put_tx();
        for (void* block : blocks) {
          byte_out::put(block);
        }
        if (inTransaction) {
          byte_out::end_put_tx();
        }
        if (last) {
          break;
        }
        std::this_thread::yield();
      }
    });
  }

  std::thread switcher([&] {
    while (!stop.load()) {
      byte_out::downgrade();
      std::uint64_t inUse = 0;
      byte_out::overflowByteCount(inUse);
      byte_out::upgrade();
      std::this_thread::yield();
    }
  });
  std::thread reaper([&] {
    while (!stop.load()) {
      zarn_memory_cache_manager::reap();
      std::this_thread::yield();
    }
  });

  taker.join();
  for (std::thread& returner : returners) {
    returner.join();
  }
  stop = true;
  switcher.join();
  reaper.join();

  zarn_memory_cache_manager::reap();
  EXPECT_EQ(byteOutManager().reapCount(), 0u);
  std::uint64_t inUse = 1;
  EXPECT_EQ(byte_out::overflowByteCount(inUse), 0u);
  EXPECT_EQ(inUse, 0u);
}

}  // namespace
