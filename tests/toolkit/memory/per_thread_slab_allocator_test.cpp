#include "toolkit/memory/per_thread_slab_allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "tests/toolkit/memory/per_thread_slab_allocator_fixtures.h"
#include "toolkit/memory/owner_identity.h"
#include "toolkit/util/cached_thread_id.h"

namespace {

using namespace per_thread_slab_allocator_fixtures;
namespace owner_identity = bex::memory::owner_identity;

template <typename Function>
void runOnThread(Function function) {
  std::thread thread(function);
  thread.join();
}

void releaseAll(std::vector<void*>& blocks) {
  for (void* block : blocks) {
    variable_registry::deallocate(block);
  }
  blocks.clear();
}

// Every thread of the process sees this id while installed, as if the kernel had reused one id.
class reused_thread_id {
 public:
  static constexpr pid_t kId = 4242;
  reused_thread_id() {
    variable_registry::setThreadIdSource([]() -> pid_t { return kId; });
  }
  ~reused_thread_id() { variable_registry::setThreadIdSource(nullptr); }
};

TEST(PerThreadSlabAllocator, EachThreadHasOneAllocatorPerType) {
  variable_registry variable;
  fixed_registry fixed;

  std::vector<void*> blocks{variable.allocate(100), variable.allocate(5000)};
  void* fixedBlock = fixed.allocate();
  variable_allocator* own = variable.threadAllocator();
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->_pRegistry, &variable);
  EXPECT_EQ(own->_tid, bex::cachedThreadId());
  EXPECT_EQ(own->_allocateCount.load(), 2u);
  ASSERT_NE(fixed.threadAllocator(), nullptr);
  EXPECT_EQ(fixed.threadAllocator()->_allocateCount.load(), 1u);

  variable_allocator* other = nullptr;
  runOnThread([&] {
    blocks.push_back(variable.allocate(1));
    other = variable.threadAllocator();
  });
  EXPECT_NE(other, own);
  EXPECT_EQ(variable.allocatorCount(), 2u);
  EXPECT_EQ(fixed.allocatorCount(), 1u);

  const bex::memory::per_thread_slab_allocator_stats stats = variable.getStats();
  EXPECT_EQ(stats.allocateCount, 3u);
  EXPECT_EQ(stats.deallocateCount, 0u);
  EXPECT_EQ(stats.byteCount, 256u + 5248u + 256u);
  EXPECT_GT(stats.mappedByteCount, 0u);

  releaseAll(blocks);
  fixed_registry::deallocate(fixedBlock);
  EXPECT_EQ(variable.getStats().byteCount, 0u);
  EXPECT_EQ(variable.getStats().deallocateCount, 3u);
}

struct thread_end_case {
  const char* name;
  bool byId;                 // threadTerminate(tid, owner) from another thread, else threadTerminate() on it
  std::uint64_t blockBytes;  // large blocks have a mapping of their own
};

void PrintTo(const thread_end_case& c, std::ostream* out) { *out << c.name; }

class PerThreadSlabAllocatorThreadEnd : public testing::TestWithParam<thread_end_case> {};

TEST_P(PerThreadSlabAllocatorThreadEnd, ReapReclaimsOnlyOnceEveryBlockIsBack) {
  const thread_end_case& c = GetParam();
  const std::uint64_t mappedBefore = mappedBytesOut();
  {
    variable_registry registry;
    std::vector<void*> blocks;
    pid_t tid = 0;
    owner_identity::identity owner = 0;
    runOnThread([&] {
      tid = bex::cachedThreadId();
      owner = owner_identity::current();
      for (int i = 0; i < 3; ++i) {
        blocks.push_back(registry.allocate(c.blockBytes));
        std::memset(blocks.back(), i, c.blockBytes);
      }
      if (!c.byId) {
        registry.threadTerminate();
        EXPECT_EQ(registry.threadAllocator(), nullptr);
      }
    });
    EXPECT_EQ(registry.reapCount(), c.byId ? 0u : 1u);
    if (c.byId) {
      registry.threadTerminate(tid, owner);
    }
    ASSERT_EQ(registry.reapCount(), 1u);
    registry.threadTerminate(tid, owner);  // already set aside: nothing more happens
    EXPECT_EQ(registry.reapCount(), 1u);

    registry.reap();
    variable_registry::deallocate(blocks[0]);
    variable_registry::deallocate(blocks[1]);
    registry.reap();
    EXPECT_EQ(registry.reapCount(), 1u) << "a block is still out";
    EXPECT_EQ(registry.allocatorCount(), 1u);

    variable_registry::deallocate(blocks[2]);
    registry.reap();
    EXPECT_EQ(registry.reapCount(), 0u);
    EXPECT_EQ(registry.allocatorCount(), 0u);
    const bex::memory::per_thread_slab_allocator_stats stats = registry.getStats();
    EXPECT_EQ(stats.allocateCount, 3u);
    EXPECT_EQ(stats.deallocateCount, 3u);
    EXPECT_EQ(stats.byteCount, 0u);
    EXPECT_EQ(stats.mappedByteCount, 0u);
    EXPECT_EQ(mappedBytesOut(), mappedBefore) << "every slab of the reclaimed allocator is unmapped";
  }
  EXPECT_EQ(mappedBytesOut(), mappedBefore);
}

INSTANTIATE_TEST_SUITE_P(Forms, PerThreadSlabAllocatorThreadEnd,
                         testing::Values(thread_end_case{"OnTheThread", false, 200}, thread_end_case{"ById", true, 200},
                                         thread_end_case{"LargeBlocks", false, 2 * 1048576}),
                         [](const testing::TestParamInfo<thread_end_case>& info) {
                           return std::string(info.param.name);
                         });

TEST(PerThreadSlabAllocator, ReapedTotalsKeepEveryAllocationCounted) {
  variable_registry registry;
  std::vector<void*> ownBlocks{registry.allocate(10)};
  std::uint64_t made = 1;
  std::uint64_t released = 0;
  for (int round = 1; round <= 3; ++round) {
    for (int thread = 0; thread < 3; ++thread) {
      runOnThread([&] {
        std::vector<void*> blocks;
        for (int i = 0; i < round * 10; ++i) {
          blocks.push_back(registry.allocate(static_cast<std::uint64_t>(i) * 40));
        }
        releaseAll(blocks);
        registry.threadTerminate();
      });
      made += round * 10;
      released += round * 10;
    }
    ownBlocks.push_back(registry.allocate(round));
    ++made;
    registry.reap();
    EXPECT_EQ(registry.allocatorCount(), 1u) << "only the main thread's allocator is live";
    const bex::memory::per_thread_slab_allocator_stats stats = registry.getStats();
    EXPECT_EQ(stats.allocateCount, made);
    EXPECT_EQ(stats.deallocateCount, released);
  }
  releaseAll(ownBlocks);
  EXPECT_EQ(registry.getStats().deallocateCount, made);
}

TEST(PerThreadSlabAllocator, ThreadEndWithoutAllocatorChangesNothing) {
  variable_registry registry;
  std::vector<void*> blocks{registry.allocate(10)};
  runOnThread([&] { registry.threadTerminate(); });
  registry.threadTerminate(bex::cachedThreadId() + 100000, owner_identity::current());
  EXPECT_EQ(registry.reapCount(), 0u);
  EXPECT_EQ(registry.allocatorCount(), 1u);
  EXPECT_NE(registry.threadAllocator(), nullptr);
  releaseAll(blocks);
}

// A thread that ended without telling the registry leaves an entry under its id; the next thread with
// that id must not inherit it, and the old allocator must still be reclaimed.
TEST(PerThreadSlabAllocator, ReusedThreadIdSetsTheOldAllocatorAside) {
  reused_thread_id sameId;
  variable_registry registry;
  std::vector<void*> firstBlocks;
  std::vector<void*> secondBlocks;
  variable_allocator* first = nullptr;
  variable_allocator* second = nullptr;
  owner_identity::identity firstOwner = 0;
  owner_identity::identity secondOwner = 0;
  std::binary_semaphore firstRegistered{0};
  std::binary_semaphore secondRegistered{0};

  std::thread older([&] {
    firstBlocks.push_back(registry.allocate(64));
    first = registry.threadAllocator();
    firstOwner = owner_identity::current();
    firstRegistered.release();
    secondRegistered.acquire();
    // Late: the entry under the shared id now names the newer thread's allocator, which stays live.
    registry.threadTerminate();
  });
  firstRegistered.acquire();
  runOnThread([&] {
    secondBlocks.push_back(registry.allocate(64));
    second = registry.threadAllocator();
    secondOwner = owner_identity::current();
  });
  EXPECT_EQ(registry.reapCount(), 1u) << "the older allocator is set aside at the newer registration";
  secondRegistered.release();
  older.join();

  ASSERT_NE(first, second);
  EXPECT_EQ(second->_tid, reused_thread_id::kId);
  EXPECT_EQ(registry.reapCount(), 1u);
  EXPECT_EQ(registry.allocatorCount(), 2u);
  registry.reap();
  EXPECT_EQ(registry.allocatorCount(), 2u) << "the older allocator still has a block out";
  releaseAll(firstBlocks);
  registry.reap();
  EXPECT_EQ(registry.allocatorCount(), 1u);
  EXPECT_EQ(registry.reapCount(), 0u);

  // The older thread's end, reported late by id, must not take the newer thread's allocator either.
  registry.threadTerminate(reused_thread_id::kId, firstOwner);
  EXPECT_EQ(registry.reapCount(), 0u);

  registry.threadTerminate(reused_thread_id::kId, secondOwner);
  EXPECT_EQ(registry.reapCount(), 1u) << "the newer allocator was still registered";
  releaseAll(secondBlocks);
  registry.reap();
  EXPECT_EQ(registry.allocatorCount(), 0u);
  EXPECT_EQ(registry.getStats().allocateCount, 2u);
}

TEST(PerThreadSlabAllocator, TerminateReleasesEveryAllocator) {
  const std::uint64_t mappedBefore = mappedBytesOut();
  variable_registry registry;
  fixed_registry fixed;
  pid_t setAsideTid = 0;
  owner_identity::identity setAsideOwner = 0;
  pid_t liveTid = 0;
  owner_identity::identity liveOwner = 0;
  // Blocks still out at terminate are never released: terminate ends their allocators regardless.
  runOnThread([&] {
    setAsideTid = bex::cachedThreadId();
    setAsideOwner = owner_identity::current();
    registry.allocate(100);
    fixed.allocate();
  });
  registry.threadTerminate(setAsideTid, setAsideOwner);
  fixed.threadTerminate(setAsideTid, setAsideOwner);
  runOnThread([&] {
    liveTid = bex::cachedThreadId();
    liveOwner = owner_identity::current();
    registry.allocate(300000);
    fixed.allocate();
  });
  registry.allocate(5);
  fixed.allocate();
  ASSERT_EQ(registry.allocatorCount(), 3u);
  ASSERT_EQ(registry.reapCount(), 1u);
  ASSERT_TRUE(registry.isRunning());

  registry.terminate();
  fixed.terminate();
  EXPECT_FALSE(registry.isRunning());
  EXPECT_EQ(registry.allocatorCount(), 0u);
  EXPECT_EQ(registry.reapCount(), 0u);
  EXPECT_EQ(fixed.allocatorCount(), 0u);
  EXPECT_EQ(registry.threadAllocator(), nullptr);
  EXPECT_EQ(mappedBytesOut(), mappedBefore);

  // Thread ends and reaping after terminate change nothing; a second terminate finds nothing.
  registry.threadTerminate();
  registry.threadTerminate(liveTid, liveOwner);
  registry.reap();
  registry.terminate();
  EXPECT_EQ(registry.reapCount(), 0u);
  EXPECT_EQ(registry.allocatorCount(), 0u);
}

// A registry rebuilt in the same place after terminate must not hand a thread the allocator it had in the
// old one: that allocator was freed.
TEST(PerThreadSlabAllocator, InitTerminateInitOnAThreadThatAllocated) {
  std::optional<variable_registry> registry;
  registry.emplace();
  const void* const place = &*registry;
  variable_registry::deallocate(registry->allocate(32));
  ASSERT_NE(registry->threadAllocator(), nullptr);
  registry.reset();

  registry.emplace();
  ASSERT_EQ(&*registry, place);
  EXPECT_EQ(registry->threadAllocator(), nullptr);
  registry->threadTerminate();  // the stale record names nothing to set aside
  EXPECT_EQ(registry->reapCount(), 0u);

  void* block = registry->allocate(32);
  variable_allocator* fresh = registry->threadAllocator();
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->_pRegistry, &*registry);
  EXPECT_EQ(fresh->_allocateCount.load(), 1u);
  EXPECT_EQ(registry->allocatorCount(), 1u);
  variable_registry::deallocate(block);
  registry->threadTerminate();
  registry->reap();
  EXPECT_EQ(registry->allocatorCount(), 0u);
}

}  // namespace
