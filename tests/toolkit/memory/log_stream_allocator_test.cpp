#include "toolkit/memory/log_stream_allocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "tests/toolkit/memory/refusing_mapping_calls.h"
#include "toolkit/errors/errors.h"
#include "toolkit/logger/zarn_logger.h"
#include "toolkit/memory/log_stream_allocator_heap.h"
#include "toolkit/memory/log_stream_allocator_state.h"
#include "toolkit/memory/mpsc_slab_allocator_clock.h"
#include "toolkit/util/system/time.h"
#include "toolkit/util/zarn_string.h"

namespace {

using bex::log_stream_allocator;
using bex::_log_stream_allocator_detail::callingThreadAllocator;
using bex::_log_stream_allocator_detail::currentImpl;
using bex::_log_stream_allocator_detail::thread_allocator;
namespace heap_block = bex::_log_stream_allocator_detail::heap_block;

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = 1024 * kKiB;

std::uint64_t recordedSize(void* block) { return thread_allocator::_header(block)->_byteCount; }
std::uintptr_t addressOf(const void* block) { return reinterpret_cast<std::uintptr_t>(block); }

void fill(void* block, std::uint64_t byteCount, unsigned char seed) {
  auto* bytes = static_cast<unsigned char*>(block);
  for (std::uint64_t i = 0; i < byteCount; ++i) bytes[i] = static_cast<unsigned char>(seed + i);
}

bool holds(const void* block, std::uint64_t byteCount, unsigned char seed) {
  const auto* bytes = static_cast<const unsigned char*>(block);
  for (std::uint64_t i = 0; i < byteCount; ++i) {
    if (bytes[i] != static_cast<unsigned char>(seed + i)) return false;
  }
  return true;
}

// A fresh allocator per test, terminated afterwards.
class LogStreamAllocatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_stream_allocator::terminate();
    log_stream_allocator::init();
  }
  void TearDown() override { log_stream_allocator::terminate(); }

  static thread_allocator& own() {
    thread_allocator* allocator = callingThreadAllocator();
    EXPECT_NE(allocator, nullptr);
    return *allocator;
  }
  static bex::memory::memory_slab& currentSlab() { return *own()._pCurrentSlab.load(); }
};

struct size_case {
  std::uint64_t request;
  std::uint64_t blockSize;
};
constexpr size_case size_cases[] = {{0, 128}, {1, 256}, {96, 256}, {128, 256}, {129, 384}, {1000, 1152}};

TEST_F(LogStreamAllocatorTest, BlocksLie32BytesPastA128ByteBoundaryAndHaveTheSlabSizes) {
  for (const size_case& c : size_cases) {
    void* block = log_stream_allocator::allocate(c.request);
    EXPECT_EQ(addressOf(block) % 128, 32u) << c.request;
    EXPECT_EQ(recordedSize(block), c.blockSize) << c.request;
    EXPECT_FALSE(heap_block::isHeapBlock(block));
    std::memset(block, 0x5A, c.blockSize - 32);  // the whole payload is the caller's
    log_stream_allocator::deallocate(block);
  }
  EXPECT_EQ(own()._allocateCount.load(), own().deallocateCount());
}

// Before init and after terminate (static initialisation, tests without a logger) blocks come from the
// heap with the same geometry, and either kind may be released while the other kind is being served.
TEST_F(LogStreamAllocatorTest, WithoutTheImplementationBlocksComeFromTheHeap) {
  log_stream_allocator::terminate();
  for (const size_case& c : size_cases) {
    void* block = log_stream_allocator::allocate(c.request);
    EXPECT_TRUE(heap_block::isHeapBlock(block));
    EXPECT_EQ(addressOf(block) % 128, 32u);
    EXPECT_EQ(recordedSize(block), c.blockSize);
    log_stream_allocator::deallocate(block);
  }
  void* early = log_stream_allocator::allocate(100);
  fill(early, 224, 7);
  EXPECT_EQ(log_stream_allocator::reallocate(early, 128), early);  // 128 still takes a 256-byte block
  log_stream_allocator::init();
  void* grown = log_stream_allocator::reallocate(early, 1000);  // from the heap into a slab
  EXPECT_FALSE(heap_block::isHeapBlock(grown));
  EXPECT_TRUE(holds(grown, 224, 7));
  void* late = log_stream_allocator::allocate(10);
  log_stream_allocator::deallocate(grown);
  log_stream_allocator::deallocate(late);
  void* heapAgain = heap_block::allocate(10);
  log_stream_allocator::deallocate(heapAgain);  // a heap block released while slabs serve
  log_stream_allocator::deallocate(nullptr);
}

TEST_F(LogStreamAllocatorTest, ReallocateToASizeThatFitsChangesNothing) {
  void* block = log_stream_allocator::allocate(100);
  const std::uint64_t get = currentSlab()._get.load();
  EXPECT_EQ(log_stream_allocator::reallocate(block, 128), block);
  EXPECT_EQ(currentSlab()._get.load(), get);
  EXPECT_EQ(currentSlab()._reallocCount.load(), 0u);
  EXPECT_EQ(recordedSize(block), 256u);
  log_stream_allocator::deallocate(block);
}

TEST_F(LogStreamAllocatorTest, TheLastBlockOfTheOwnCurrentSlabGrowsInPlace) {
  void* block = log_stream_allocator::allocate(100);
  fill(block, 224, 1);
  bex::memory::memory_slab& slab = currentSlab();
  const std::uint64_t get = slab._get.load();
  const std::uint64_t bytes = own()._allocateByteCount.load();
  EXPECT_EQ(log_stream_allocator::reallocate(block, 1000), block);
  EXPECT_EQ(recordedSize(block), 1152u);
  EXPECT_EQ(slab._get.load(), get + 896);
  EXPECT_EQ(slab._reallocCount.load(), 1u);
  EXPECT_EQ(own()._allocateByteCount.load(), bytes + 896);
  EXPECT_TRUE(holds(block, 224, 1));
  std::memset(block, 0, 1152 - 32);
  EXPECT_EQ(log_stream_allocator::reallocate(block, 4000), block);
  EXPECT_EQ(slab._reallocCount.load(), 2u);
  void* next = log_stream_allocator::allocate(10);
  EXPECT_EQ(addressOf(next), addressOf(block) + recordedSize(block));  // carving goes on after it
  log_stream_allocator::deallocate(next);
  log_stream_allocator::deallocate(block);
  EXPECT_EQ(own().deallocateByteCount(), own()._allocateByteCount.load());
}

TEST_F(LogStreamAllocatorTest, ABlockThatIsNotTheLastOfItsSlabIsCopiedWhole) {
  void* block = log_stream_allocator::allocate(100);
  fill(block, 224, 3);  // past the 100 bytes asked for: the whole payload moves
  void* after = log_stream_allocator::allocate(100);
  bex::memory::memory_slab& slab = currentSlab();
  void* moved = log_stream_allocator::reallocate(block, 300);
  EXPECT_NE(moved, block);
  EXPECT_EQ(addressOf(moved) % 128, 32u);
  EXPECT_TRUE(holds(moved, 224, 3));
  EXPECT_EQ(slab._reallocCount.load(), 0u);
  EXPECT_EQ(slab.derefCount(), 1u);  // the old block went back
  EXPECT_EQ(own().deallocateCount(), 1u);
  log_stream_allocator::deallocate(after);
  log_stream_allocator::deallocate(moved);
}

TEST_F(LogStreamAllocatorTest, ABlockOfAnotherThreadIsCopiedAndReleasedToItsOwner) {
  void* foreign = nullptr;
  thread_allocator* owner = nullptr;
  std::thread([&] {
    foreign = log_stream_allocator::allocate(100);
    fill(foreign, 224, 9);
    owner = callingThreadAllocator();
  }).join();
  void* moved = log_stream_allocator::reallocate(foreign, 200);
  EXPECT_NE(moved, foreign);
  EXPECT_TRUE(holds(moved, 224, 9));
  EXPECT_EQ(callingThreadAllocator()->_allocateCount.load(), 1u);
  EXPECT_EQ(owner->deallocateCount(), 1u);
  EXPECT_EQ(owner->_pCurrentSlab.load()->_reallocCount.load(), 0u);
  log_stream_allocator::deallocate(moved);
}

TEST_F(LogStreamAllocatorTest, ALastBlockWithoutRoomInItsSlabIsCopied) {
  void* block = log_stream_allocator::allocate(100);
  bex::memory::memory_slab& slab = currentSlab();
  const std::uint64_t room = slab._allocatedByteCount - slab._get.load();
  void* moved = log_stream_allocator::reallocate(block, 256 + room);  // needs room + 128 more
  EXPECT_NE(moved, block);
  EXPECT_EQ(slab._reallocCount.load(), 0u);
  log_stream_allocator::deallocate(moved);
}

TEST_F(LogStreamAllocatorTest, BlocksAboveOneMebibyteHaveTheirOwnMapping) {
  void* fits = log_stream_allocator::allocate(kMiB - 256);  // a 1 MiB block still comes from a slab
  EXPECT_NE(thread_allocator::_slabOf(thread_allocator::_header(fits)), nullptr);
  void* large = log_stream_allocator::allocate(kMiB);
  EXPECT_EQ(thread_allocator::_slabOf(thread_allocator::_header(large)), nullptr);
  EXPECT_EQ(recordedSize(large), kMiB + 4096);
  EXPECT_EQ(addressOf(large) % 128, 32u);
  EXPECT_EQ(log_stream_allocator::reallocate(large, kMiB + 3000), large);  // within the mapping
  fill(large, 1000, 4);
  void* larger = log_stream_allocator::reallocate(large, 3 * kMiB);
  EXPECT_NE(larger, large);
  EXPECT_TRUE(holds(larger, 1000, 4));
  EXPECT_EQ(own()._munmapByteCount.load(), kMiB + 4096);  // the old mapping went at once
  log_stream_allocator::deallocate(larger);
  log_stream_allocator::deallocate(fits);
}

// Slab sizes follow the rate at which the thread takes slabs, on an injected clock.
class LogStreamAllocatorSlabSizeTest : public LogStreamAllocatorTest {
 protected:
  static inline std::atomic<std::uint64_t> ticks{1};
  static std::uint64_t fakeTicks() noexcept { return ticks.load(); }

  void SetUp() override {
    _savedMultiplier = bex::system::time::g_ticksToSecondsMultiplier;
    bex::system::time::g_ticksToSecondsMultiplier = 1e-9;  // a tick is a nanosecond
    bex::memory::slab_clock::setTickSource(&fakeTicks);
    LogStreamAllocatorTest::SetUp();
  }
  void TearDown() override {
    for (void* block : _held) log_stream_allocator::deallocate(block);
    LogStreamAllocatorTest::TearDown();
    bex::memory::slab_clock::setTickSource(nullptr);
    bex::system::time::g_ticksToSecondsMultiplier = _savedMultiplier;
  }

  // Fills the current slab, in large blocks and then in 128-byte ones, until the thread takes a new slab
  // for a 128-byte block, and returns that slab's size. The blocks are kept, so no slab comes back as the
  // spare.
  std::uint64_t nextSlabSize() {
    const bex::memory::memory_slab* start = callingThreadAllocator() ? own()._pCurrentSlab.load() : nullptr;
    for (;;) {
      std::uint64_t request = 0;
      if (start != nullptr) {
        const std::uint64_t large = std::min(start->_allocatedByteCount / 4, 256 * kKiB) - 128;
        if (start->_allocatedByteCount - start->_get.load() >= large) request = large - 128;
      }
      _held.push_back(log_stream_allocator::allocate(request));
      const bex::memory::memory_slab* now = own()._pCurrentSlab.load();
      if (now != nullptr && now != start) return now->_allocatedByteCount;
    }
  }

  double _savedMultiplier = 0;
  std::vector<void*> _held;
};

TEST_F(LogStreamAllocatorSlabSizeTest, SlabsDoubleWhileTakenFastAndFallBackAfterAQuietSecond) {
  std::vector<std::uint64_t> sizes;
  for (int i = 0; i < 11; ++i) sizes.push_back(nextSlabSize());
  const std::vector<std::uint64_t> doubling = {128 * kKiB, 256 * kKiB, 512 * kKiB, kMiB,      2 * kMiB, 4 * kMiB,
                                               8 * kMiB,   16 * kMiB,  32 * kMiB,  64 * kMiB, 64 * kMiB};
  EXPECT_EQ(sizes, doubling);
  ticks += 1'000'000'001;  // more than a second
  EXPECT_EQ(nextSlabSize(), 64 * kKiB);
  ticks += 500'000'000;  // between a quarter and a whole second: kept
  EXPECT_EQ(nextSlabSize(), 64 * kKiB);
  ticks += 100'000'000;
  EXPECT_EQ(nextSlabSize(), 128 * kKiB);
  ticks += 300'000'000;
  EXPECT_EQ(nextSlabSize(), 128 * kKiB);
  ticks += 900'000'000;
  EXPECT_EQ(nextSlabSize(), 128 * kKiB);
}

TEST_F(LogStreamAllocatorTest, InitTwiceKeepsTheObjectAndConcurrentInitsCreateOne) {
  bex::_log_stream_allocator_detail::log_stream_allocator_impl* first = currentImpl();
  log_stream_allocator::init();
  EXPECT_EQ(currentImpl(), first);
  log_stream_allocator::terminate();
  EXPECT_EQ(currentImpl(), nullptr);
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&go] {
      while (!go.load()) std::this_thread::yield();
      log_stream_allocator::init();
    });
  }
  go = true;
  for (std::thread& thread : threads) thread.join();
  ASSERT_NE(currentImpl(), nullptr);
  EXPECT_EQ(currentImpl()->activeCount(), 0u);
}

// A thread's allocator of a terminated object is never used again: after init-terminate-init the thread
// gets a new allocator of the new object.
TEST_F(LogStreamAllocatorTest, InitAfterTerminateGivesTheThreadANewAllocator) {
  log_stream_allocator::deallocate(log_stream_allocator::allocate(100));
  const std::uint64_t oldGeneration = currentImpl()->generation();
  ASSERT_NE(callingThreadAllocator(), nullptr);
  log_stream_allocator::terminate();
  EXPECT_EQ(callingThreadAllocator(), nullptr);
  log_stream_allocator::init();
  EXPECT_NE(currentImpl()->generation(), oldGeneration);
  EXPECT_EQ(callingThreadAllocator(), nullptr);
  void* block = log_stream_allocator::allocate(100);
  EXPECT_FALSE(heap_block::isHeapBlock(block));
  EXPECT_EQ(own()._allocateCount.load(), 1u);
  EXPECT_EQ(currentImpl()->activeCount(), 1u);
  log_stream_allocator::threadTerminate();  // also a stale record is handled
  log_stream_allocator::deallocate(block);
}

TEST_F(LogStreamAllocatorTest, ThreadTerminateOnAThreadThatNeverLoggedChangesNothing) {
  std::thread([] {
    log_stream_allocator::threadTerminate();
    log_stream_allocator::threadTerminate();
  }).join();
  EXPECT_EQ(currentImpl()->terminatedCount(), 0u);
  EXPECT_EQ(currentImpl()->activeCount(), 0u);
}

// An ended thread's allocator is freed by the first reap after its last block came back, not before.
TEST_F(LogStreamAllocatorTest, ReapFreesAnEndedThreadsAllocatorOnceItsBlocksAreBack) {
  std::vector<void*> blocks;
  thread_allocator* first = nullptr;
  thread_allocator* second = nullptr;
  std::thread([&] {
    for (int i = 0; i < 3; ++i) blocks.push_back(log_stream_allocator::allocate(500));
    first = callingThreadAllocator();
    log_stream_allocator::threadTerminate();
    log_stream_allocator::threadTerminate();  // twice is harmless
    EXPECT_EQ(callingThreadAllocator(), nullptr);
    blocks.push_back(log_stream_allocator::allocate(10));  // a new allocator, active to the end
    second = callingThreadAllocator();
  }).join();
  EXPECT_NE(second, first);
  EXPECT_EQ(currentImpl()->terminatedCount(), 1u);
  EXPECT_EQ(currentImpl()->activeCount(), 1u);
  for (std::size_t i = 0; i < 3; ++i) {
    log_stream_allocator::reap();
    EXPECT_EQ(currentImpl()->terminatedCount(), 1u) << i;
    EXPECT_EQ(first->deallocateCount(), i);
    log_stream_allocator::deallocate(blocks[i]);
  }
  log_stream_allocator::reap();
  EXPECT_EQ(currentImpl()->terminatedCount(), 0u);
  EXPECT_EQ(currentImpl()->activeCount(), 1u);
  log_stream_allocator::deallocate(blocks[3]);
}

// The logger creates the allocator before its own buffers and terminates it after releasing every
// record it still held: a queued record's block must go back while its slab is still mapped.
TEST_F(LogStreamAllocatorTest, TheLoggerInitialisesFirstAndTerminatesLast) {
  log_stream_allocator::terminate();
  bex::zarn_logger::terminate();
  bex::zarn_logger::init();
  ASSERT_NE(currentImpl(), nullptr);
  bex::zarn_logger::log(bex::errors::E240005(zarn::zarn_string("queued"), 1ul));  // no logging thread: stays queued
  EXPECT_GE(callingThreadAllocator()->_allocateCount.load(), 1u);
  EXPECT_LT(callingThreadAllocator()->deallocateCount(), callingThreadAllocator()->_allocateCount.load());
  bex::zarn_logger::terminate();
  EXPECT_EQ(currentImpl(), nullptr);
}

// A slab mapping refused inside the allocator is reported through heap memory: the report must not
// carve from the half-changed allocator, which would ask for the refused mapping again.
TEST(LogStreamAllocatorDeathTest, ARefusedSlabMappingIsReportedWithoutReenteringTheAllocator) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        log_stream_allocator::init();
        const bex::memory::testing::refusing_system_installed refusing(1000000, ENOMEM);
        log_stream_allocator::allocate(100);
      },
      ::testing::ExitedWithCode(255), "00-0046 mmap failure");
}

}  // namespace
