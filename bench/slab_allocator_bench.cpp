// The slab allocator against glibc malloc/free, in the same run:
//  - same thread: each benchmark thread allocates a batch of 64 blocks and frees them again, with its
//    own slab allocator, with malloc/free, and with a std::pmr::unsynchronized_pool_resource of its own;
//  - cross thread: each benchmark thread allocates and hands every block through an SPSC ring of 256
//    blocks to a consumer thread of its own, which frees it (so N benchmark threads run 2N threads). The
//    ring's depth bounds the bytes in flight; a much deeper ring of large blocks outruns the adaptive
//    slabs' single spare and measures slab mapping instead.
// Compare rows of the same size and thread count; items/s counts blocks.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory_resource>
#include <thread>

#include "bench/block_ring.h"
#include "toolkit/memory/log_stream_allocator_traits.h"
#include "toolkit/memory/mpsc_slab_allocator.h"
#include "zarn/memory/zarn_memory_cache_detail.h"

namespace {

// The instances measured are the real ones: log message memory (adaptive slabs from 64 KiB, a spare)
// and SOW listener updates (fixed 1 MiB slabs, no spare).
using adaptive_traits = bex::_log_stream_allocator_detail::log_stream_allocator_traits;
using fixed_slab_traits = zarn::_zarn_memory_cache_manager_detail::_sow_listener_update_detail::allocator_traits;

constexpr int batch = 64;

struct glibc_policy {
  void* allocate(std::size_t n) { return std::malloc(n); }
  void deallocate(void* p, std::size_t) { std::free(p); }
  static void release(void* p) { std::free(p); }
};

template <typename Traits>
struct slab_policy {
  using slab_allocator = bex::memory::mpsc_slab_allocator<Traits>;
  slab_allocator* allocator = slab_allocator::create();
  ~slab_policy() { slab_allocator::destroy(allocator); }
  void* allocate(std::size_t n) { return allocator->allocate(n); }
  void deallocate(void* p, std::size_t) { slab_allocator::deallocate(p); }
  static void release(void* p) { slab_allocator::deallocate(p); }
};

struct pool_policy {
  std::pmr::unsynchronized_pool_resource pool;
  void* allocate(std::size_t n) { return pool.allocate(n, 16); }
  void deallocate(void* p, std::size_t n) { pool.deallocate(p, n, 16); }
};

template <typename Policy>
void BM_SameThread(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  Policy policy;
  std::array<void*, batch> blocks;
  for (auto _ : state) {
    for (void*& block : blocks) {
      block = policy.allocate(size);
      *static_cast<char*>(block) = 1;
    }
    benchmark::ClobberMemory();
    for (void* block : blocks) {
      policy.deallocate(block, size);
    }
  }
  state.SetItemsProcessed(state.iterations() * batch);
}

using spsc_ring = block_ring<256>;

template <typename Policy>
void BM_CrossThread(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  Policy policy;
  auto ring = std::make_unique<spsc_ring>();
  std::atomic<bool> done{false};
  std::thread consumer([&ring, &done] {
    for (;;) {
      if (void* block = ring->pop()) {
        Policy::release(block);
      } else if (done.load(std::memory_order_acquire)) {
        while (void* rest = ring->pop()) {
          Policy::release(rest);
        }
        return;
      }
    }
  });
  for (auto _ : state) {
    void* block = policy.allocate(size);
    *static_cast<char*>(block) = 1;
    while (!ring->try_push(block)) {
    }
  }
  done.store(true, std::memory_order_release);
  consumer.join();  // every block is back before the allocator goes
  state.SetItemsProcessed(state.iterations());
}

void sameThreadArgs(benchmark::internal::Benchmark* b) {
  for (const int size : {64, 256, 1024, 4096, 16384, 65536}) {
    b->Arg(size);
  }
  b->ThreadRange(1, 16)->UseRealTime();
}

void crossThreadArgs(benchmark::internal::Benchmark* b) {
  for (const int size : {64, 1024, 16384, 65536}) {
    b->Arg(size);
  }
  b->ThreadRange(1, 8)->UseRealTime();
}

BENCHMARK(BM_SameThread<glibc_policy>)->Apply(sameThreadArgs);
BENCHMARK(BM_SameThread<pool_policy>)->Apply(sameThreadArgs);
BENCHMARK(BM_SameThread<slab_policy<adaptive_traits>>)->Apply(sameThreadArgs);
BENCHMARK(BM_SameThread<slab_policy<fixed_slab_traits>>)->Apply(sameThreadArgs);
BENCHMARK(BM_CrossThread<glibc_policy>)->Apply(crossThreadArgs);
BENCHMARK(BM_CrossThread<slab_policy<adaptive_traits>>)->Apply(crossThreadArgs);
BENCHMARK(BM_CrossThread<slab_policy<fixed_slab_traits>>)->Apply(crossThreadArgs);

}  // namespace

BENCHMARK_MAIN();
