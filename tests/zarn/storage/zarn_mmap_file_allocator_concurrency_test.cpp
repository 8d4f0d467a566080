#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tests/zarn/storage/fake_file_calls.h"
#include "zarn/storage/zarn_mmap_file_allocator.h"
#include "zarn/storage/zarn_mmap_file_format.h"

namespace {

using zarn::zarn_mmap_file_allocator;
using zarn::mmap_file_format::slab_label;
using zarn_storage_test::scratch_directory;

constexpr int kThreads = 8;

// Runs `body(thread index)` on kThreads threads started together.
template <class Body>
void onThreads(const Body& body) {
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      body(t);
    });
  }
  go.store(true);
  for (std::thread& thread : threads) thread.join();
}

TEST(mmap_file_allocator_concurrency_test, ThreadsGrowingTheFileTogetherNeverShareASlabOrASequence) {
  scratch_directory dir;
  zarn_mmap_file_allocator allocator;
  // Four slabs per region, so that the threads keep extending the file while others allocate.
  ASSERT_EQ(allocator.init(dir.path("scratch.mmap").c_str(), 1, 4, 1, 0), zarn::kMmapCreated);
  constexpr int kRounds = 300;
  constexpr int kHeld = 6;
  std::vector<std::vector<std::uint64_t>> sequences(kThreads);
  std::atomic<bool> housekeeping{true};
  std::thread reserve([&] {
    while (housekeeping.load()) allocator.reserveCheck();
  });
  onThreads([&](int t) {
    const std::uint64_t mark = 0x1000 + t;
    for (int round = 0; round < kRounds; ++round) {
      std::vector<std::uint64_t*> held;
      for (int i = 0; i < kHeld; ++i) {
        auto* payload = static_cast<std::uint64_t*>(allocator.allocate());
        ASSERT_NE(payload, nullptr);
        EXPECT_EQ(*payload, 0u) << "a released slab comes back zeroed";
        *payload = mark;
        sequences[t].push_back(slab_label::ofPayload(payload)->sequence);
        held.push_back(payload);
      }
      for (std::uint64_t* payload : held) {
        EXPECT_EQ(*payload, mark) << "another thread was given the same slab";
        allocator.deallocate(payload);
      }
    }
  });
  housekeeping.store(false);
  reserve.join();
  std::vector<std::uint64_t> all;
  for (const auto& list : sequences) all.insert(all.end(), list.begin(), list.end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "two allocations took the same sequence";
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kRounds * kHeld));
}

TEST(mmap_file_allocator_concurrency_test, SlabsReleasedConcurrentlyAfterShutdownAreAllRecovered) {
  scratch_directory dir;
  const std::string path = dir.path("persistent.mmap");
  constexpr std::uint64_t kPerThread = 40;
  {
    zarn_mmap_file_allocator allocator;
    ASSERT_EQ(allocator.persistentInit(path.c_str(), 1, 4, 1, 0), zarn::kMmapCreated);
    std::vector<std::vector<void*>> held(kThreads);
    onThreads([&](int t) {
      for (std::uint64_t i = 0; i < kPerThread; ++i) {
        void* payload = allocator.allocate(t, i);
        ASSERT_NE(payload, nullptr);
        *static_cast<std::uint64_t*>(payload) = i;
        held[t].push_back(payload);
      }
    });
    allocator.shutdown();
    onThreads([&](int t) {
      for (void* payload : held[t]) allocator.deallocate(payload);
      // The file is full, and every thread must still get a slab.
      void* late = allocator.allocate(t, 1000);
      ASSERT_NE(late, nullptr);
      *static_cast<std::uint64_t*>(late) = 1000;
    });
    allocator.close();
  }
  zarn_mmap_file_allocator allocator;
  ASSERT_EQ(allocator.persistentInit(path.c_str(), 1, 4, 1, 0), zarn::kMmapRecovered);
  for (int t = 0; t < kThreads; ++t) {
    std::vector<std::uint64_t> seen;
    allocator.recover(t, [&](void* payload, std::uint64_t, std::uint64_t sequence) {
      EXPECT_EQ(*static_cast<std::uint64_t*>(payload), sequence);
      seen.push_back(sequence);
      return true;
    });
    ASSERT_EQ(seen.size(), kPerThread + 1) << "thread " << t;
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), 1000u);
  }
}

}  // namespace
