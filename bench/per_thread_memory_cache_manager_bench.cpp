// Reaching the calling thread's memory cache through the per-thread cache manager, against a plain
// thread_local pointer (the lower bound of the fast path), and a block's round trip through the thread's
// cache against the system allocator.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

#include "toolkit/memory/mpsc_memory_cache.h"
#include "toolkit/memory/per_thread_memory_cache_manager.h"

namespace {

struct bench_tag {};

struct bench_traits {
  using unique = bench_tag;
  static constexpr std::uint64_t minimum = 512;
  static constexpr std::uint64_t keepLimit = 4096;
  static constexpr std::uint64_t granularity = 128;
  static constexpr std::uint64_t flags = 0;
};

using cache_type = bex::memory::mpsc_memory_cache<bench_traits>;

bex::memory::per_thread_memory_cache_manager<cache_type>& manager() {
  static bex::memory::per_thread_memory_cache_manager<cache_type> instance;
  return instance;
}

void BM_GetCache(benchmark::State& state) {
  auto& caches = manager();
  for (auto _ : state) {
    benchmark::DoNotOptimize(caches.getCache());
  }
}

thread_local cache_type* plainPointer = nullptr;

void BM_ThreadLocalPointerBaseline(benchmark::State& state) {
  plainPointer = manager().getCache();
  for (auto _ : state) {
    benchmark::DoNotOptimize(plainPointer);
  }
}

// A client-sized block (448 usable bytes) taken from and given back to the thread's cache.
void BM_CacheBlockRoundTrip(benchmark::State& state) {
  auto& caches = manager();
  for (auto _ : state) {
    std::uint64_t granted = 0;
    bool overflow = false;
    void* data = caches.getCache()->_get(448, false, granted, overflow);
    benchmark::DoNotOptimize(data);
    cache_type::put(bex::memory::header_type::headerOf(data));
  }
}

void BM_MallocFreeBaseline(benchmark::State& state) {
  for (auto _ : state) {
    void* data = std::malloc(448);
    benchmark::DoNotOptimize(data);
    std::free(data);
  }
}

BENCHMARK(BM_GetCache)->ThreadRange(1, 8);
BENCHMARK(BM_ThreadLocalPointerBaseline)->ThreadRange(1, 8);
BENCHMARK(BM_CacheBlockRoundTrip)->ThreadRange(1, 8);
BENCHMARK(BM_MallocFreeBaseline)->ThreadRange(1, 8);

}  // namespace

BENCHMARK_MAIN();
