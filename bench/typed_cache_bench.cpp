// The typed caches' hot path (one load of the published manager, one thread-local read, the cache's pop
// and push) against the system allocator for the same sizes in the same run: a get/put round trip on one
// thread, and blocks taken on one thread and given back on another. The round trip on the thread's cache
// itself, reached once outside the loop, shows what the front end adds.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <type_traits>
#include <vector>

#include "toolkit/memory/memory_cache_header.h"
#include "zarn/memory/_zarn_memory_cache_manager.h"
#include "zarn/memory/typed_caches.h"
#include "zarn/memory/zarn_memory_cache_manager.h"

namespace {

using zarn::zarn_memory_cache_manager;

// One manager for the whole run.
struct manager_scope {
  manager_scope() { zarn_memory_cache_manager::init(); }
  ~manager_scope() { zarn_memory_cache_manager::terminate(); }
};
const manager_scope g_manager;

void BM_SystemMallocFree(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    void* block = std::malloc(size);
    benchmark::DoNotOptimize(block);
    std::free(block);
  }
}
BENCHMARK(BM_SystemMallocFree)->Arg(448)->Arg(960)->Arg(4000);

void BM_ClientCacheGetPut(benchmark::State& state) {
  const auto size = static_cast<std::uint64_t>(state.range(0));
  std::uint64_t granted = 0;
  for (auto _ : state) {
    void* block = zarn_memory_cache_manager::client_cache::get(size, granted);
    benchmark::DoNotOptimize(block);
    zarn_memory_cache_manager::client_cache::put(block);
  }
}
BENCHMARK(BM_ClientCacheGetPut)->Arg(448)->Arg(960)->Arg(4000);

void BM_ClientCacheItselfGetPut(benchmark::State& state) {
  const auto size = static_cast<std::uint64_t>(state.range(0));
  auto* cache = zarn::_zarn_memory_cache_manager_detail::g_pMemoryCacheManager->_clientCache.getCache();
  using cache_type = std::remove_pointer_t<decltype(cache)>;
  std::uint64_t granted = 0;
  bool isOverflow = false;
  for (auto _ : state) {
    void* block = cache->_get(size, false, granted, isOverflow);
    benchmark::DoNotOptimize(block);
    cache_type::put(bex::memory::header_type::headerOf(block));
  }
}
BENCHMARK(BM_ClientCacheItselfGetPut)->Arg(448)->Arg(960)->Arg(4000);

void BM_ByteInBufferCacheGetPut(benchmark::State& state) {
  const auto size = static_cast<std::uint64_t>(state.range(0));
  std::uint64_t granted = 0;
  for (auto _ : state) {
    void* block = zarn_memory_cache_manager::byte_in_buffer_cache::get(size, granted);
    benchmark::DoNotOptimize(block);
    zarn_memory_cache_manager::byte_in_buffer_cache::put(block);
  }
}
BENCHMARK(BM_ByteInBufferCacheGetPut)->Arg(448)->Arg(960)->Arg(4000);

// Batches of blocks taken on the benchmark thread and given back by a second thread, which hands the
// emptied batch back; `take` and `give` are the allocator under test.
template <typename Take, typename Give>
void crossThread(benchmark::State& state, Take take, Give give) {
  constexpr std::size_t kBatch = 256;
  std::vector<void*> batch(kBatch);
  std::atomic<int> phase{0};  // 0: the taker fills, 1: the giver empties, 2: stop
  std::thread giver([&] {
    for (;;) {
      int now;
      while ((now = phase.load(std::memory_order_acquire)) == 0) {
      }
      if (now == 2) return;
      for (void* block : batch) give(block);
      phase.store(0, std::memory_order_release);
    }
  });
  for (auto _ : state) {
    while (phase.load(std::memory_order_acquire) != 0) {
    }
    for (void*& block : batch) block = take();
    phase.store(1, std::memory_order_release);
  }
  while (phase.load(std::memory_order_acquire) != 0) {
  }
  phase.store(2, std::memory_order_release);
  giver.join();
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBatch));
}

void BM_SystemMallocFreeAcrossThreads(benchmark::State& state) {
  crossThread(
      state, [] { return std::malloc(448); }, [](void* block) { std::free(block); });
}
BENCHMARK(BM_SystemMallocFreeAcrossThreads)->UseRealTime();

void BM_ClientCacheAcrossThreads(benchmark::State& state) {
  crossThread(
      state,
      [] {
        std::uint64_t granted = 0;
        return zarn_memory_cache_manager::client_cache::get(448, granted);
      },
      [](void* block) { zarn_memory_cache_manager::client_cache::put(block); });
}
BENCHMARK(BM_ClientCacheAcrossThreads)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
