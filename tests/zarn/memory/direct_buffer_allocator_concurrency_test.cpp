#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "zarn/memory/_zarn_memory_cache_manager.h"
#include "zarn/memory/direct_buffer_allocator.h"
#include "zarn/memory/sow_delete_allocator.h"
#include "zarn/memory/sow_listener_update_cache.h"
#include "zarn/memory/xpath_value_set_allocator.h"
#include "zarn/memory/zarn_memory_cache_manager.h"

namespace {

using zarn::zarn_memory_cache_manager;
using direct = zarn_memory_cache_manager::direct_buffer_allocator;
using value_sets = zarn_memory_cache_manager::xpath_value_set_allocator;
using sow_delete = zarn_memory_cache_manager::sow_delete_allocator;
using updates = zarn_memory_cache_manager::sow_listener_update_cache;

auto& impl() { return *zarn::_zarn_memory_cache_manager_detail::g_pMemoryCacheManager; }

// A record of one of the slab-allocated kinds, with the release that fits it.
struct record {
  void* address;
  void (*release)(void*);
};

class shared_records {
 public:
  void push(const record& r) {
    std::lock_guard<std::mutex> guard(_mutex);
    _records.push_back(r);
  }

  std::vector<record> take() {
    std::vector<record> taken;
    std::lock_guard<std::mutex> guard(_mutex);
    taken.swap(_records);
    return taken;
  }

 private:
  std::mutex _mutex;
  std::vector<record> _records;
};

class SlabRecordsConcurrency : public ::testing::Test {
 protected:
  void SetUp() override { zarn_memory_cache_manager::init(); }
  void TearDown() override { zarn_memory_cache_manager::terminate(); }
};

// Threads make records of every kind (half of them with slab value sets), other threads free them, the
// makers end while a reaper runs; afterwards every ended thread's direct-buffer allocator is reclaimed and
// every slab allocator's counts balance.
TEST_F(SlabRecordsConcurrency, RecordsMadeOnSomeThreadsAreFreedOnOthersWhileEndedThreadsAreReaped) {
  constexpr int kMakers = 3;
  constexpr int kFreers = 2;
  constexpr int kRecordsPerMaker = 6000;

  shared_records records;
  std::atomic<int> makersLeft{kMakers};
  std::atomic<bool> reaperStop{false};

  std::vector<std::thread> makers;
  for (int m = 0; m < kMakers; ++m) {
    makers.emplace_back([&, m] {
      if (m % 2 == 0) {
        value_sets::init();
      }
      for (int i = 0; i < kRecordsPerMaker; ++i) {
        const auto size = static_cast<std::uint64_t>((i * 37) % 900);
        record made{};
        switch (i % 5) {
          case 0:
            made = {direct::allocate(), &direct::deallocate};
            std::memset(made.address, i, direct::kByteCount);
            break;
          case 1:
            made = {value_sets::allocate(size), &value_sets::deallocate};
            std::memset(made.address, i, size + 32);
            break;
          case 2:
            made = {sow_delete::allocate(size), &sow_delete::deallocate};
            std::memset(made.address, i, size);
            break;
          case 3:
            made = {updates::slab_allocate(size), &updates::deallocate};
            std::memset(made.address, i, size);
            break;
          default:
            made = {updates::malloc_allocate(size), &updates::deallocate};
            std::memset(made.address, i, size);
            break;
        }
        records.push(made);
      }
      zarn_memory_cache_manager::threadTerminate();
      --makersLeft;
    });
  }

  std::vector<std::thread> freers;
  for (int f = 0; f < kFreers; ++f) {
    freers.emplace_back([&] {
      for (;;) {
        const bool last = makersLeft.load() == 0;
        for (const record& r : records.take()) {
          r.release(r.address);
        }
        if (last) {
          break;
        }
        std::this_thread::yield();
      }
    });
  }
  std::thread reaper([&] {
    value_sets::init();  // this reaper also reaps the value-set registry
    while (!reaperStop.load()) {
      zarn_memory_cache_manager::reap();
      std::this_thread::yield();
    }
  });

  for (std::thread& maker : makers) {
    maker.join();
  }
  for (std::thread& freer : freers) {
    freer.join();
  }
  reaperStop = true;
  reaper.join();

  zarn_memory_cache_manager::reap();
  EXPECT_EQ(impl()._directBufferAllocator.reapCount(), 0u);
  EXPECT_EQ(impl()._directBufferAllocator.allocatorCount(), 0u);
  for (const auto& stats : {impl()._directBufferAllocator.getStats(), impl()._xpathValueSetAllocator.getStats(),
                            impl()._sowDeleteAllocator.getStats(), impl()._sowListenerUpdateAllocator.getStats()}) {
    EXPECT_EQ(stats.allocateCount, stats.deallocateCount);
    EXPECT_EQ(stats.byteCount, 0u);
  }
}

}  // namespace
