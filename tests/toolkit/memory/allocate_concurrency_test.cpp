#include <gtest/gtest.h>
#include <sys/mman.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "toolkit/memory/allocate.h"
#include "toolkit/memory/mmap.h"

namespace {

constexpr int kBlocks = 3000;

enum class kind { heap, zeroed, aligned, zeroedAligned };

struct handoff {
  std::atomic<void*> block{nullptr};
  kind made = kind::heap;
  std::uint64_t length = 0;
};

void* make(kind k, std::uint64_t length) {
  switch (k) {
    case kind::heap:
      return bex::allocate(length);
    case kind::zeroed:
      return bex::callocate(length);
    case kind::aligned:
      return bex::memory::aligned::allocate(length);
    case kind::zeroedAligned:
      return bex::memory::aligned::callocate(length);
  }
  return nullptr;
}

void release(kind k, void* block) {
  if (k == kind::aligned || k == kind::zeroedAligned) {
    bex::memory::aligned::deallocate(block);
  } else {
    bex::deallocate(block);
  }
}

// Every block is taken and filled on one thread and checked and released on another.
TEST(AllocateConcurrency, BlocksAreReleasedOnAnotherThread) {
  auto slots = std::make_unique<std::array<handoff, kBlocks>>();
  std::thread producer([&] {
    for (int i = 0; i < kBlocks; ++i) {
      handoff& slot = (*slots)[i];
      slot.made = static_cast<kind>(i % 4);
      slot.length = 1 + (i * 37) % 2000;
      void* block = make(slot.made, slot.length);
      std::memset(block, i & 0xFF, slot.length);
      slot.block.store(block, std::memory_order_release);
    }
  });
  std::thread consumer([&] {
    for (int i = 0; i < kBlocks; ++i) {
      handoff& slot = (*slots)[i];
      void* block;
      while ((block = slot.block.load(std::memory_order_acquire)) == nullptr) {
        std::this_thread::yield();
      }
      const auto* bytes = static_cast<const unsigned char*>(block);
      EXPECT_EQ(bytes[0], i & 0xFF);
      EXPECT_EQ(bytes[slot.length - 1], i & 0xFF);
      release(slot.made, block);
    }
  });
  producer.join();
  consumer.join();
}

TEST(AllocateConcurrency, MappingCountersAddUpAcrossThreads) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 200;
  const std::uint64_t mappedBefore = bex::_mmap_detail::g_mappedCount.load();
  const std::uint64_t unmappedBefore = bex::_mmap_detail::g_unmappedCount.load();
  const std::uint64_t mappedBytesBefore = bex::_mmap_detail::g_mappedByteCount.load();
  const std::uint64_t unmappedBytesBefore = bex::_mmap_detail::g_unmappedByteCount.load();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([] {
      for (int round = 0; round < kRounds; ++round) {
        void* memory = bex::mmap(4096, 0);
        void* grown = bex::mremap(memory, 4096, 8192, MREMAP_MAYMOVE);
        ASSERT_NE(grown, nullptr);
        ASSERT_EQ(bex::munmap(grown, 8192), 0);
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  constexpr std::uint64_t kMappings = kThreads * kRounds;
  EXPECT_EQ(bex::_mmap_detail::g_mappedCount.load() - mappedBefore, kMappings);
  EXPECT_EQ(bex::_mmap_detail::g_unmappedCount.load() - unmappedBefore, kMappings);
  EXPECT_EQ(bex::_mmap_detail::g_mappedByteCount.load() - mappedBytesBefore, kMappings * (4096 + 8192));
  EXPECT_EQ(bex::_mmap_detail::g_unmappedByteCount.load() - unmappedBytesBefore, kMappings * (4096 + 8192));
}

}  // namespace
