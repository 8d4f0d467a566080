// The per-thread memory cache against the system allocator and the standard library's unsynchronised
// pool, in the same run:
// - same thread: one block taken and given back at a time, and bursts of 64 taken then given back, for
//   the byte-out size (1.5 KB blocks), the client size (448-byte blocks) and sizes from 64 B to 64 KiB;
//   the one-at-a-time case also through the shared path (put stack) that other threads' returns take;
// - across threads: 1 to 16 pairs, each taking blocks on one thread and giving them back on another
//   through a ring, against malloc on one thread and free on the other.
// Timings never fail; compare each cache figure with its baseline at the same size and pair count.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <memory_resource>
#include <new>
#include <thread>
#include <vector>

#include "bench/block_ring.h"
#include "toolkit/memory/allocate.h"
#include "toolkit/memory/mpsc_memory_cache.h"

namespace {

using bex::memory::header_type;

template <typename Unique, std::uint64_t Minimum, std::uint64_t KeepLimit, std::uint64_t Granularity,
          std::uint64_t Flags>
struct bench_traits {
  using unique = Unique;
  static constexpr std::uint64_t minimum = Minimum;
  static constexpr std::uint64_t keepLimit = KeepLimit;
  static constexpr std::uint64_t granularity = Granularity;
  static constexpr std::uint64_t flags = Flags;
};
struct byte_out_unique {};
struct client_unique {};
using byte_out_cache = bex::memory::mpsc_memory_cache<bench_traits<byte_out_unique, 1536, 262144, 128, 3>>;
using client_cache = bex::memory::mpsc_memory_cache<bench_traits<client_unique, 512, 4096, 128, 0>>;

// The byte-out cache's request for a block of `total` bytes (its 64-byte header excluded).
constexpr std::uint64_t kByteOutRequest = 1472;
constexpr std::uint64_t kClientRequest = 448;
constexpr int kBurst = 64;

// A cache made on the calling thread, which is then its owner.
template <typename Cache>
struct owned_cache {
  owned_cache() : cache(::new (bex::memory::aligned::allocate(sizeof(Cache))) Cache(nullptr, 0, "bench")) {}
  ~owned_cache() {
    cache->~Cache();
    bex::memory::aligned::deallocate(cache);
  }
  Cache* cache;
};

template <typename Cache>
void* cacheGet(Cache& cache, std::uint64_t size) {
  std::uint64_t granted;
  bool overflow;
  return cache._get(size, false, granted, overflow);
}

template <typename Cache>
void cachePut(void* data) {
  Cache::put(header_type::headerOf(data));
}

// --- Same thread, one at a time ---

template <typename Cache>
void BM_CacheGetPut(benchmark::State& state) {
  const auto size = static_cast<std::uint64_t>(state.range(0));
  owned_cache<Cache> owned;
  for (auto _ : state) {
    void* data = cacheGet(*owned.cache, size);
    benchmark::DoNotOptimize(data);
    cachePut<Cache>(data);
  }
  state.SetItemsProcessed(state.iterations());
}

// The same round trip with the cache made on another thread: the returns are not the owner's and go
// through the put stack, as before the owner path existed.
template <typename Cache>
void BM_CacheGetPutShared(benchmark::State& state) {
  const auto size = static_cast<std::uint64_t>(state.range(0));
  std::unique_ptr<owned_cache<Cache>> owned;
  std::thread([&owned] { owned = std::make_unique<owned_cache<Cache>>(); }).join();
  for (auto _ : state) {
    void* data = cacheGet(*owned->cache, size);
    benchmark::DoNotOptimize(data);
    cachePut<Cache>(data);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_MallocFree(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    void* data = std::malloc(size);
    benchmark::DoNotOptimize(data);
    std::free(data);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_PoolGetPut(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  std::pmr::unsynchronized_pool_resource pool;
  for (auto _ : state) {
    void* data = pool.allocate(size);
    benchmark::DoNotOptimize(data);
    pool.deallocate(data, size);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_CacheGetPut<byte_out_cache>)->Name("SameThread/ByteOutCache")->Arg(kByteOutRequest);
BENCHMARK(BM_MallocFree)->Name("SameThread/Malloc")->Arg(kByteOutRequest + 64)->Arg(kClientRequest + 64);
BENCHMARK(BM_PoolGetPut)->Name("SameThread/Pool")->Arg(kByteOutRequest + 64)->Arg(kClientRequest + 64);
BENCHMARK(BM_CacheGetPut<client_cache>)->Name("SameThread/ClientCache")->Arg(kClientRequest);
BENCHMARK(BM_CacheGetPutShared<byte_out_cache>)->Name("SameThread/ByteOutCacheSharedPath")->Arg(kByteOutRequest);
BENCHMARK(BM_CacheGetPutShared<client_cache>)->Name("SameThread/ClientCacheSharedPath")->Arg(kClientRequest);

// --- Same thread, bursts ---

template <typename Cache>
void BM_CacheBurst(benchmark::State& state) {
  const auto size = static_cast<std::uint64_t>(state.range(0));
  owned_cache<Cache> owned;
  std::array<void*, kBurst> blocks;
  for (auto _ : state) {
    for (void*& data : blocks) {
      data = cacheGet(*owned.cache, size);
    }
    benchmark::DoNotOptimize(blocks.data());
    for (void* data : blocks) {
      cachePut<Cache>(data);
    }
  }
  state.SetItemsProcessed(state.iterations() * kBurst);
}

void BM_MallocBurst(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  std::array<void*, kBurst> blocks;
  for (auto _ : state) {
    for (void*& data : blocks) {
      data = std::malloc(size);
    }
    benchmark::DoNotOptimize(blocks.data());
    for (void* data : blocks) {
      std::free(data);
    }
  }
  state.SetItemsProcessed(state.iterations() * kBurst);
}

void BM_PoolBurst(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  std::pmr::unsynchronized_pool_resource pool;
  std::array<void*, kBurst> blocks;
  for (auto _ : state) {
    for (void*& data : blocks) {
      data = pool.allocate(size);
    }
    benchmark::DoNotOptimize(blocks.data());
    for (void* data : blocks) {
      pool.deallocate(data, size);
    }
  }
  state.SetItemsProcessed(state.iterations() * kBurst);
}

void sizeRange(benchmark::internal::Benchmark* bench) {
  for (std::int64_t size = 64; size <= 65536; size *= 4) {
    bench->Arg(size);
  }
}

BENCHMARK(BM_CacheBurst<byte_out_cache>)->Name("Burst/ByteOutCache")->Apply(sizeRange);
BENCHMARK(BM_MallocBurst)->Name("Burst/Malloc")->Apply(sizeRange);
BENCHMARK(BM_PoolBurst)->Name("Burst/Pool")->Apply(sizeRange);

// --- Across threads ---

// Blocks from one taking thread to one returning thread.
using ring = block_ring<1024>;

constexpr std::uint64_t kCrossThreadBlocks = 100000;

// Runs `pairs` pairs, each moving kCrossThreadBlocks blocks of `size` bytes from a thread that takes
// them with take() to a thread that gives them back with give().
template <typename Take, typename Give>
void runPairs(int pairs, std::uint64_t size, const Take& take, const Give& give) {
  std::vector<std::unique_ptr<ring>> rings;
  std::vector<std::thread> threads;
  for (int p = 0; p < pairs; ++p) {
    rings.push_back(std::make_unique<ring>());
    ring* r = rings.back().get();
    threads.emplace_back([r, size, &take] {
      auto taker = take();
      for (std::uint64_t i = 0; i < kCrossThreadBlocks; ++i) {
        void* data = taker(size);
        static_cast<char*>(data)[0] = 1;
        while (!r->try_push(data)) {
          sched_yield();
        }
      }
    });
    threads.emplace_back([r, &give] {
      for (std::uint64_t i = 0; i < kCrossThreadBlocks;) {
        if (void* data = r->pop()) {
          give(data);
          ++i;
        } else {
          sched_yield();
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
}

void BM_CrossThreadCache(benchmark::State& state) {
  const int pairs = static_cast<int>(state.range(0));
  const auto size = static_cast<std::uint64_t>(state.range(1));
  // The caches outlive the pairs' threads: blocks go back to them after their takers finish. Each
  // iteration's taker has the cache to itself; the main thread that made it returns nothing.
  std::vector<std::unique_ptr<owned_cache<byte_out_cache>>> caches;
  std::atomic<int> next{0};
  for (int p = 0; p < pairs; ++p) {
    caches.push_back(std::make_unique<owned_cache<byte_out_cache>>());
  }
  for (auto _ : state) {
    next.store(0);
    runPairs(
        pairs, size,
        [&] {
          byte_out_cache* cache = caches[next.fetch_add(1)]->cache;
          return [cache](std::uint64_t request) { return cacheGet(*cache, request); };
        },
        [](void* data) { cachePut<byte_out_cache>(data); });
  }
  state.SetItemsProcessed(state.iterations() * pairs * kCrossThreadBlocks);
}

void BM_CrossThreadMalloc(benchmark::State& state) {
  const int pairs = static_cast<int>(state.range(0));
  const auto size = static_cast<std::size_t>(state.range(1));
  for (auto _ : state) {
    runPairs(
        pairs, size, [] { return [](std::uint64_t request) { return std::malloc(request); }; },
        [](void* data) { std::free(data); });
  }
  state.SetItemsProcessed(state.iterations() * pairs * kCrossThreadBlocks);
}

void pairRange(benchmark::internal::Benchmark* bench) {
  for (int pairs : {1, 4, 16}) {
    for (std::int64_t size : {std::int64_t{64}, std::int64_t{kByteOutRequest}, std::int64_t{65536}}) {
      bench->Args({pairs, size});
    }
  }
  bench->UseRealTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_CrossThreadCache)->Name("CrossThread/ByteOutCache")->Apply(pairRange);
BENCHMARK(BM_CrossThreadMalloc)->Name("CrossThread/Malloc")->Apply(pairRange);

}  // namespace

BENCHMARK_MAIN();
