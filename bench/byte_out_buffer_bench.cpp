// The byte-out buffer cache against the baselines it replaces, in the same run:
// - a get/put round trip on one thread against malloc/free of the same size;
// - 64 returns inside one put transaction against 64 single returns, while a second thread keeps returning
//   blocks of the same cache (contention on its put stack);
// - the thread-start warm-up (1024 blocks, 1,703,936 bytes written once) against a memset of that size.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "bench/block_ring.h"
#include "zarn/memory/byte_out_buffer_cache.h"
#include "zarn/memory/zarn_memory_cache_manager.h"

namespace {

using zarn::zarn_memory_cache_manager;
using byte_out = zarn_memory_cache_manager::byte_out_buffer_cache;

// The manager lives for the whole process; init is a no-op once it is ready.
void ensureManager() { zarn_memory_cache_manager::init(); }

void BM_MallocFree(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    void* block = std::malloc(size);
    benchmark::DoNotOptimize(block);
    std::free(block);
  }
}
BENCHMARK(BM_MallocFree)->Arg(64)->Arg(1456)->Arg(16384)->Arg(262064);

void BM_ByteOutGetPut(benchmark::State& state) {
  ensureManager();
  const auto size = static_cast<std::uint64_t>(state.range(0));
  std::uint64_t granted;
  for (auto _ : state) {
    bool overflow = false;
    void* block = byte_out::get(size, granted, overflow);
    benchmark::DoNotOptimize(block);
    byte_out::put(block);
  }
}
BENCHMARK(BM_ByteOutGetPut)->Arg(64)->Arg(1456)->Arg(16384)->Arg(262064);

// Hands blocks of the benchmark thread's cache to the contending thread, which returns them and so
// pushes onto the same put stack.
using handoff_ring = block_ring<4096>;

// Each iteration takes 64 blocks and returns them, inside one transaction or one by one; 8 more blocks
// per iteration go to the contending thread, which returns them to the same cache meanwhile.
void returnSixtyFour(benchmark::State& state, bool inTransaction) {
  ensureManager();
  constexpr int kBlocks = 64;
  constexpr int kHandedOver = 8;
  handoff_ring ring;
  std::atomic<bool> stop{false};
  std::thread contender([&] {
    while (!stop.load(std::memory_order_relaxed)) {
      if (void* block = ring.pop()) {
        byte_out::put(block);
      }
    }
    while (void* block = ring.pop()) {
      byte_out::put(block);
    }
  });

  std::array<void*, kBlocks> blocks;
  std::uint64_t granted;
  for (auto _ : state) {
    for (void*& block : blocks) {
      block = byte_out::get(1024, granted);
    }
    for (int i = 0; i < kHandedOver; ++i) {
      void* block = byte_out::get(1024, granted);
      if (!ring.try_push(block)) {
        byte_out::put(block);
      }
    }
    const bool opened = inTransaction && byte_out::start_put_tx();
    for (void* block : blocks) {
      byte_out::put(block);
    }
    if (opened) {
      byte_out::end_put_tx();
    }
  }
  stop = true;
  contender.join();
  state.SetItemsProcessed(state.iterations() * kBlocks);
}

void BM_SixtyFourSinglePutsContended(benchmark::State& state) { returnSixtyFour(state, false); }
BENCHMARK(BM_SixtyFourSinglePutsContended)->UseRealTime();

void BM_SixtyFourPutsInOneTransactionContended(benchmark::State& state) { returnSixtyFour(state, true); }
BENCHMARK(BM_SixtyFourPutsInOneTransactionContended)->UseRealTime();

constexpr std::uint64_t kWarmupByteCount = 1703936;

void BM_MemsetOfTheWarmupSize(benchmark::State& state) {
  std::vector<unsigned char> region(kWarmupByteCount);
  for (auto _ : state) {
    std::memset(region.data(), 0, region.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kWarmupByteCount));
}
BENCHMARK(BM_MemsetOfTheWarmupSize);

// Steady state: after the first call the 1024 blocks are reused from the thread's cache.
void BM_Warmup(benchmark::State& state) {
  ensureManager();
  for (auto _ : state) {
    byte_out::warmup();
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kWarmupByteCount));
}
BENCHMARK(BM_Warmup);

}  // namespace

BENCHMARK_MAIN();
