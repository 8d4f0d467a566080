#include <gtest/gtest.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "tests/toolkit/memory/per_thread_slab_allocator_fixtures.h"
#include "toolkit/memory/owner_identity.h"
#include "toolkit/util/cached_thread_id.h"

namespace {

using namespace per_thread_slab_allocator_fixtures;

constexpr int kWaves = 3;
constexpr int kProducersPerWave = 4;
constexpr int kConsumers = 3;
constexpr int kBlocksPerProducer = 4000;
constexpr std::size_t kBatch = 32;

// Blocks in flight from the threads that made them to the threads that release them.
class block_queue {
 public:
  void push(std::vector<void*>& batch) {
    std::lock_guard<std::mutex> guard(_mutex);
    _batches.push_back(std::move(batch));
    batch.clear();
  }

  bool pop(std::vector<void*>& batch) {
    std::lock_guard<std::mutex> guard(_mutex);
    if (_batches.empty()) {
      return false;
    }
    batch = std::move(_batches.front());
    _batches.pop_front();
    return true;
  }

 private:
  std::mutex _mutex;
  std::deque<std::vector<void*>> _batches;
};

template <typename Registry>
struct block_source;

template <>
struct block_source<variable_registry> {
  // Mostly small blocks, now and then one that fills a slab of its own.
  static void* make(variable_registry& registry, int i) {
    return registry.allocate(i % 997 == 0 ? 200000 : 8 + static_cast<std::uint64_t>(i % 700));
  }
};

template <>
struct block_source<fixed_registry> {
  static void* make(fixed_registry& registry, int) { return registry.allocate(); }
};

// Threads allocate and hand their blocks to other threads that release them; the allocating threads end
// (half announce it themselves, half are named by id afterwards) while another thread reaps and reads the
// statistics all the time. In the end every allocator is reclaimed and every count balances.
template <typename Registry>
void churn() {
  using source = block_source<Registry>;
  const std::uint64_t mappedBefore = mappedBytesOut();
  Registry registry;
  block_queue queue;
  std::atomic<bool> producing{true};
  std::atomic<bool> reaping{true};
  std::atomic<std::uint64_t> released{0};

  std::vector<std::thread> consumers;
  for (int c = 0; c < kConsumers; ++c) {
    consumers.emplace_back([&] {
      std::vector<void*> batch;
      for (;;) {
        // Read before the pop: once production is over, an empty queue stays empty.
        const bool lastPass = !producing.load();
        if (!queue.pop(batch)) {
          if (lastPass) {
            return;
          }
          std::this_thread::yield();
          continue;
        }
        for (void* block : batch) {
          std::uintptr_t stamp;
          std::memcpy(&stamp, block, sizeof stamp);
          EXPECT_EQ(stamp, reinterpret_cast<std::uintptr_t>(block));
          Registry::deallocate(block);
        }
        released.fetch_add(batch.size());
      }
    });
  }

  // An allocator being reclaimed counts either live or in the totals, never both and never neither, so
  // the totals a reader sees only grow.
  std::thread reaper([&] {
    bex::memory::per_thread_slab_allocator_stats last;
    while (reaping.load()) {
      registry.reap();
      const bex::memory::per_thread_slab_allocator_stats stats = registry.getStats();
      EXPECT_LE(stats.deallocateCount, stats.allocateCount);
      EXPECT_GE(stats.allocateCount, last.allocateCount);
      EXPECT_GE(stats.deallocateCount, last.deallocateCount);
      last = stats;
    }
  });

  for (int wave = 0; wave < kWaves; ++wave) {
    std::vector<std::thread> producers;
    // The id and owner identity of each producer that leaves its end to be reported.
    std::vector<std::pair<pid_t, bex::memory::owner_identity::identity>> namedLater(kProducersPerWave);
    for (int p = 0; p < kProducersPerWave; ++p) {
      producers.emplace_back([&, p] {
        std::vector<void*> batch;
        for (int i = 0; i < kBlocksPerProducer; ++i) {
          void* block = source::make(registry, i);
          const std::uintptr_t stamp = reinterpret_cast<std::uintptr_t>(block);
          std::memcpy(block, &stamp, sizeof stamp);
          batch.push_back(block);
          if (batch.size() == kBatch) {
            queue.push(batch);
          }
        }
        queue.push(batch);
        if (p % 2 == 0) {
          registry.threadTerminate();
        } else {
          namedLater[p] = {bex::cachedThreadId(), bex::memory::owner_identity::current()};
        }
      });
    }
    for (std::thread& producer : producers) {
      producer.join();
    }
    for (const auto& [tid, owner] : namedLater) {
      if (tid != 0) {
        registry.threadTerminate(tid, owner);
      }
    }
  }

  producing.store(false);
  for (std::thread& consumer : consumers) {
    consumer.join();
  }
  reaping.store(false);
  reaper.join();
  registry.reap();

  constexpr std::uint64_t total = std::uint64_t{kWaves} * kProducersPerWave * kBlocksPerProducer;
  EXPECT_EQ(released.load(), total);
  EXPECT_EQ(registry.reapCount(), 0u);
  EXPECT_EQ(registry.allocatorCount(), 0u);
  const bex::memory::per_thread_slab_allocator_stats stats = registry.getStats();
  EXPECT_EQ(stats.allocateCount, total);
  EXPECT_EQ(stats.deallocateCount, total);
  EXPECT_EQ(stats.byteCount, 0u);
  EXPECT_EQ(stats.mappedByteCount, 0u);
  EXPECT_EQ(mappedBytesOut(), mappedBefore);
}

// Threads set their allocators aside and only then release their own blocks, on the owner path, while
// another thread reaps all the time: an allocator is reclaimed only once those releases are done with it.
template <typename Registry>
void ownersReleaseAfterTheirEnd() {
  const std::uint64_t mappedBefore = mappedBytesOut();
  Registry registry;
  std::atomic<bool> reaping{true};
  std::thread reaper([&] {
    while (reaping.load()) {
      registry.reap();
    }
  });
  for (int wave = 0; wave < kWaves; ++wave) {
    std::vector<std::thread> owners;
    for (int p = 0; p < kProducersPerWave; ++p) {
      owners.emplace_back([&registry] {
        std::vector<void*> mine;
        for (int i = 0; i < kBlocksPerProducer; ++i) {
          mine.push_back(block_source<Registry>::make(registry, i));
        }
        registry.threadTerminate();
        for (void* block : mine) {
          Registry::deallocate(block);
        }
      });
    }
    for (std::thread& owner : owners) {
      owner.join();
    }
  }
  reaping.store(false);
  reaper.join();
  registry.reap();

  constexpr std::uint64_t total = std::uint64_t{kWaves} * kProducersPerWave * kBlocksPerProducer;
  EXPECT_EQ(registry.reapCount(), 0u);
  EXPECT_EQ(registry.allocatorCount(), 0u);
  const bex::memory::per_thread_slab_allocator_stats stats = registry.getStats();
  EXPECT_EQ(stats.allocateCount, total);
  EXPECT_EQ(stats.deallocateCount, total);
  EXPECT_EQ(mappedBytesOut(), mappedBefore);
}

TEST(PerThreadSlabAllocatorConcurrency, OwnersReleasingAfterTheirEndAreNotReclaimedUnderThem) {
  ownersReleaseAfterTheirEnd<variable_registry>();
  ownersReleaseAfterTheirEnd<fixed_registry>();
}

TEST(PerThreadSlabAllocatorConcurrency, VariableBlocksReleasedElsewhereWhileThreadsEndAndReap) {
  churn<variable_registry>();
}

TEST(PerThreadSlabAllocatorConcurrency, FixedBlocksReleasedElsewhereWhileThreadsEndAndReap) { churn<fixed_registry>(); }

}  // namespace
