#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "tests/toolkit/memory/slab_allocator_test_traits.h"
#include "toolkit/memory/mpsc_fixed_byte_count_slab_allocator.h"
#include "toolkit/memory/mpsc_slab_allocator.h"

namespace {

using bex::memory::memory_slab;

using namespace slab_allocator_test;

using no_spare_traits = no_spare_traits_of<64 * KiB>;
using fixed_traits = fixed_traits_of<64 * KiB, true>;
using spare_allocator = bex::memory::mpsc_slab_allocator<spare_traits>;
using no_spare_allocator = bex::memory::mpsc_slab_allocator<no_spare_traits>;
using fixed_allocator = bex::memory::mpsc_fixed_byte_count_slab_allocator<fixed_traits>;

// Starts `count` threads running `body(index)` together and joins them.
template <typename Body>
void runTogether(unsigned count, Body body) {
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < count; ++i) {
    threads.emplace_back([&go, &body, i] {
      while (!go.load()) {
        std::this_thread::yield();
      }
      body(i);
    });
  }
  go.store(true);
  for (std::thread& thread : threads) {
    thread.join();
  }
}

// Many threads return the last blocks of a completed slab at once: exactly one of them releases the slab,
// to the system or as the spare.
template <typename Allocator>
void releaseACompletedSlabFromManyThreads(bool keepsSpare) {
  constexpr unsigned threads = 8;
  constexpr unsigned blocksPerThread = 16;
  for (int round = 0; round < 50; ++round) {
    Allocator* a = Allocator::create();
    std::vector<void*> blocks;
    for (unsigned i = 0; i < threads * blocksPerThread; ++i) {
      blocks.push_back(a->allocate(200));  // 384-byte blocks: 48 KiB of the 64 KiB slab
    }
    memory_slab* slab = a->_pCurrentSlab.load();
    void* other = a->allocate(64 * KiB - 128);  // does not fit: completes `slab`
    ASSERT_EQ(slab->_completeCount.getValue(), 1u);

    runTogether(threads, [&](unsigned t) {
      for (unsigned i = t; i < blocks.size(); i += threads) {
        Allocator::deallocate(blocks[i]);
      }
    });

    EXPECT_EQ(a->_slabSet.contains(1), keepsSpare);  // the spare keeps its id
    if (keepsSpare) {
      EXPECT_EQ(a->_pFreeSlab, slab);
      EXPECT_EQ(a->_freeSlabCount.load(), 1u);
      EXPECT_EQ(a->_munmapByteCount.load(), 0u);
      EXPECT_EQ(a->_slabSet.size(), 2u);
    } else {
      EXPECT_EQ(a->_munmapByteCount.load(), 64 * KiB);
      EXPECT_EQ(a->_slabSet.size(), 1u);
    }
    EXPECT_EQ(a->deallocateCount(), threads * blocksPerThread);
    Allocator::deallocate(other);
    Allocator::destroy(a);
  }
}

TEST(MpscSlabAllocatorConcurrency, ACompletedSlabIsReleasedOnceByConcurrentReleasers) {
  releaseACompletedSlabFromManyThreads<no_spare_allocator>(false);
  releaseACompletedSlabFromManyThreads<spare_allocator>(true);
}

// Blocks travel from their owner to the releasing threads through locked bins and are released in random
// order; each carries a stamp that an overlapping block would overwrite.
class handoff {
 public:
  explicit handoff(unsigned bins) : _bins(bins) {}

  void put(unsigned bin, void* block) {
    std::lock_guard<std::mutex> lock(_bins[bin].mutex);
    _bins[bin].blocks.push_back(block);
  }

  // A random waiting block of the bin, or null.
  void* take(unsigned bin, std::minstd_rand& random) {
    std::lock_guard<std::mutex> lock(_bins[bin].mutex);
    std::vector<void*>& blocks = _bins[bin].blocks;
    if (blocks.empty()) {
      return nullptr;
    }
    std::swap(blocks[random() % blocks.size()], blocks.back());
    void* block = blocks.back();
    blocks.pop_back();
    return block;
  }

 private:
  struct bin {
    std::mutex mutex;
    std::vector<void*> blocks;
  };
  std::vector<bin> _bins;
};

// Written at both ends of a block of at least two stamps.
struct stamp {
  std::uint64_t owner;
  std::uint64_t size;
  std::uint64_t check;
};

void writeStamp(void* block, std::uint64_t owner, std::uint64_t size) {
  const stamp s{owner, size, owner ^ size ^ 0x5A5A5A5A5A5A5A5AULL};
  std::memcpy(block, &s, sizeof s);
  std::memcpy(static_cast<char*>(block) + size - sizeof s, &s, sizeof s);
}

bool stampIntact(const void* block) {
  stamp head;
  std::memcpy(&head, block, sizeof head);
  stamp tail;
  std::memcpy(&tail, static_cast<const char*>(block) + head.size - sizeof tail, sizeof tail);
  return head.check == (head.owner ^ head.size ^ 0x5A5A5A5A5A5A5A5AULL) && std::memcmp(&head, &tail, sizeof head) == 0;
}

template <typename Allocator, typename Allocate>
void ownersAndReleasers(Allocate allocateOne) {
  constexpr unsigned owners = 4;
  constexpr unsigned releasers = 4;
  constexpr unsigned blocksPerOwner = 20000;
  std::vector<Allocator*> allocators(owners, nullptr);
  handoff bins(releasers);
  std::atomic<unsigned> ownersDone{0};
  std::atomic<unsigned> badStamps{0};

  runTogether(owners + releasers, [&](unsigned t) {
    if (t < owners) {
      Allocator* a = Allocator::create();
      allocators[t] = a;
      std::minstd_rand random(t + 1);
      for (unsigned i = 0; i < blocksPerOwner; ++i) {
        std::uint64_t size = 0;
        void* block = allocateOne(a, random, size);
        writeStamp(block, t, size);
        bins.put(random() % releasers, block);
      }
      ownersDone.fetch_add(1);
      return;
    }
    std::minstd_rand random(t * 7919);
    const unsigned bin = t - owners;
    for (;;) {
      const bool finished = ownersDone.load() == owners;
      void* block = bins.take(bin, random);
      if (block == nullptr) {
        if (finished) {
          return;
        }
        std::this_thread::yield();
        continue;
      }
      if (!stampIntact(block)) {
        badStamps.fetch_add(1);
      }
      Allocator::deallocate(block);
    }
  });

  EXPECT_EQ(badStamps.load(), 0u);
  for (Allocator* a : allocators) {
    EXPECT_EQ(a->_allocateCount.load(), blocksPerOwner);
    EXPECT_EQ(a->deallocateCount(), a->_allocateCount.load());
    EXPECT_EQ(a->deallocateByteCount(), a->_allocateByteCount.load());
    a->_internalTerminate();
    EXPECT_EQ(a->_munmapByteCount.load(), a->_mmapByteCount.load());
    Allocator::destroy(a);
  }
}

TEST(MpscSlabAllocatorConcurrency, OwnersAllocateWhileOthersReleaseInRandomOrder) {
  auto variable = [](auto* a, std::minstd_rand& random, std::uint64_t& size) {
    // Mostly small blocks, now and then one past the large-block threshold.
    size = random() % 997 == 0 ? 1 * MiB + 1 : 2 * sizeof(stamp) + random() % 4000;
    return a->allocate(size);
  };
  ownersAndReleasers<spare_allocator>(variable);
  ownersAndReleasers<no_spare_allocator>(variable);
  ownersAndReleasers<fixed_allocator>([](auto* a, std::minstd_rand&, std::uint64_t& size) {
    size = 112;
    return a->allocate();
  });
}

// The size of the block whose caller's address is `block`.
template <typename Allocator>
std::uint64_t blockByteCountOf(void* block) {
  if constexpr (Allocator::is_fixed) {
    return 128;
  } else {
    return Allocator::_header(block)->_byteCount;
  }
}

// The owner keeps allocating and releases about half of its blocks itself, in random order, while other
// threads release the rest: both release paths run at once on the same slabs. Each part of the counts
// holds exactly its own path's releases, and the sums balance the allocations.
template <typename Allocator, typename Allocate>
void ownerAndOthersRelease(Allocate allocateOne) {
  constexpr unsigned releasers = 3;
  constexpr unsigned blocks = 40000;
  Allocator* a = nullptr;
  handoff bins(releasers);
  std::atomic<bool> ownerDone{false};
  std::atomic<std::uint64_t> othersReleased{0};
  std::atomic<std::uint64_t> othersReleasedBytes{0};
  std::uint64_t ownerReleased = 0;
  std::uint64_t ownerReleasedBytes = 0;

  runTogether(1 + releasers, [&](unsigned t) {
    if (t == 0) {
      a = Allocator::create();
      std::minstd_rand random(17);
      std::vector<std::pair<void*, std::uint64_t>> mine;
      auto releaseOne = [&](std::size_t at) {
        Allocator::deallocate(mine[at].first);
        ownerReleasedBytes += mine[at].second;
        ++ownerReleased;
        mine[at] = mine.back();
        mine.pop_back();
      };
      for (unsigned i = 0; i < blocks; ++i) {
        std::uint64_t size = 0;
        void* block = allocateOne(a, random, size);
        if (random() % 2 == 0) {
          mine.emplace_back(block, Allocator::blockByteCount(size));
          if (mine.size() > 64) {
            releaseOne(random() % mine.size());
          }
        } else {
          bins.put(random() % releasers, block);
        }
      }
      while (!mine.empty()) {
        releaseOne(mine.size() - 1);
      }
      ownerDone.store(true);
      return;
    }
    std::minstd_rand random(t * 104729);
    for (;;) {
      const bool finished = ownerDone.load();
      void* block = bins.take(t - 1, random);
      if (block == nullptr) {
        if (finished) {
          return;
        }
        std::this_thread::yield();
        continue;
      }
      othersReleasedBytes.fetch_add(blockByteCountOf<Allocator>(block));
      othersReleased.fetch_add(1);
      Allocator::deallocate(block);
    }
  });

  EXPECT_EQ(a->_ownerDeallocateCount.load(), ownerReleased);
  EXPECT_EQ(a->_ownerDeallocateByteCount.load(), ownerReleasedBytes);
  EXPECT_EQ(a->_deallocateCount.load(), othersReleased.load());
  EXPECT_EQ(a->_deallocateByteCount.load(), othersReleasedBytes.load());
  EXPECT_EQ(a->deallocateCount(), a->_allocateCount.load());
  EXPECT_EQ(a->deallocateByteCount(), a->_allocateByteCount.load());
  EXPECT_GT(ownerReleased, blocks / 3);
  EXPECT_GT(othersReleased.load(), blocks / 3);
  a->_internalTerminate();
  EXPECT_EQ(a->_munmapByteCount.load(), a->_mmapByteCount.load());
  Allocator::destroy(a);
}

TEST(MpscSlabAllocatorConcurrency, OwnerAndOtherThreadsReleaseTogetherAndEachPartCountsItsOwn) {
  auto variable = [](auto* a, std::minstd_rand& random, std::uint64_t& size) {
    size = random() % 3000;
    return a->allocate(size);
  };
  ownerAndOthersRelease<spare_allocator>(variable);
  ownerAndOthersRelease<no_spare_allocator>(variable);
  ownerAndOthersRelease<fixed_allocator>([](auto* a, std::minstd_rand&, std::uint64_t& size) {
    size = 112;
    return a->allocate();
  });
}

// A reclaimer frees the allocator the moment its counts balance, while the releases that balanced them
// may still be returning: each release must be done with the allocator and its slabs by then. Under
// ThreadSanitizer a release that touched its slab after counting itself shows up as a race with the free.
TEST(MpscSlabAllocatorConcurrency, ReclaimingOnceTheCountsBalanceRacesNoRelease) {
  constexpr unsigned releasers = 3;
  constexpr unsigned blocks = 300;
  for (int round = 0; round < 100; ++round) {
    spare_allocator* a = spare_allocator::create();
    std::vector<void*> held;
    for (unsigned i = 0; i < blocks; ++i) {
      held.push_back(a->allocate(i % 7 == 0 ? 1000 : 300));  // several slabs, some completed
    }
    std::thread reclaimer([a] {
      while (a->deallocateCount() != a->_allocateCount.load()) {
        std::this_thread::yield();
      }
      spare_allocator::destroy(a);
    });
    runTogether(releasers, [&](unsigned t) {
      for (unsigned i = t; i < blocks; i += releasers) {
        spare_allocator::deallocate(held[i]);
      }
    });
    reclaimer.join();
  }
}

// The same with the owner among the releasers: its own releases, counted with plain stores, must also be
// done with their slab and the allocator once their count is in.
TEST(MpscSlabAllocatorConcurrency, ReclaimingOnceTheCountsBalanceRacesNoOwnerRelease) {
  constexpr unsigned releasers = 2;
  constexpr unsigned blocks = 300;
  for (int round = 0; round < 100; ++round) {
    spare_allocator* a = spare_allocator::create();
    std::vector<void*> held;
    for (unsigned i = 0; i < blocks; ++i) {
      held.push_back(a->allocate(i % 7 == 0 ? 1000 : 300));
    }
    std::thread reclaimer([a] {
      while (a->deallocateCount() != a->_allocateCount.load()) {
        std::this_thread::yield();
      }
      spare_allocator::destroy(a);
    });
    std::vector<std::thread> others;
    for (unsigned t = 1; t <= releasers; ++t) {
      others.emplace_back([&held, t] {
        for (unsigned i = t; i < blocks; i += releasers + 1) {
          spare_allocator::deallocate(held[i]);
        }
      });
    }
    auto joinOthers = [&others] {
      for (std::thread& other : others) {
        other.join();
      }
      others.clear();
    };
    if (round % 2 == 0) {
      joinOthers();  // the owner's release is the one that balances the counts
    }
    for (unsigned i = 0; i < blocks; i += releasers + 1) {
      spare_allocator::deallocate(held[i]);
    }
    joinOthers();
    reclaimer.join();
  }
}

}  // namespace
