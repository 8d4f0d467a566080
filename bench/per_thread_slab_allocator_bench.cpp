// Allocating through the per-thread slab allocator registry: the registry's cost is the thread-local
// lookup in front of the slab allocator, so it is measured against the thread's own slab allocator used
// directly (the lower bound) and against the system allocator (the baseline the slabs replace).

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdlib>

#include "toolkit/memory/mpsc_fixed_byte_count_slab_allocator.h"
#include "toolkit/memory/mpsc_slab_allocator.h"
#include "toolkit/memory/per_thread_slab_allocator.h"

namespace {

struct variable_traits {
  static constexpr std::uint64_t header_byte_count = 64;
  static constexpr std::uint64_t large_block_byte_count = 1048576;
  static constexpr std::uint64_t slab_byte_count = 1048576;
  static constexpr std::uint64_t retire_byte_count = 256;
  static constexpr bool keep_free_slab = true;
  static constexpr bool adaptive_slab_size = false;
};

struct fixed_traits {
  static constexpr std::uint64_t slab_byte_count = 1048576;
  static constexpr std::uint64_t retire_byte_count = 128;
  static constexpr bool keep_free_slab = false;
};

using variable_allocator = bex::memory::mpsc_slab_allocator<variable_traits>;
using fixed_allocator = bex::memory::mpsc_fixed_byte_count_slab_allocator<fixed_traits>;

constexpr std::size_t kBatch = 64;
constexpr std::uint64_t kRecordBytes = 200;

bex::memory::per_thread_slab_allocator<variable_allocator> g_variable;
bex::memory::per_thread_slab_allocator<fixed_allocator> g_fixed;

// A batch taken then given back, so that slabs fill and empty as they do under a real load.
template <typename Allocate, typename Release>
void runBatches(benchmark::State& state, Allocate allocate, Release release) {
  std::array<void*, kBatch> blocks;
  for (auto _ : state) {
    for (void*& block : blocks) {
      block = allocate();
    }
    // Once per batch: the per-value form on a freshly stored pointer has lost the stores with this
    // compiler.
    benchmark::DoNotOptimize(blocks.data());
    benchmark::ClobberMemory();
    for (void* block : blocks) {
      release(block);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kBatch));
}

void BM_RegistryVariable(benchmark::State& state) {
  runBatches(
      state, [] { return g_variable.allocate(kRecordBytes); }, &variable_allocator::deallocate);
  g_variable.threadTerminate();
  g_variable.reap();
}

void BM_OwnAllocatorVariableBaseline(benchmark::State& state) {
  variable_allocator* own = variable_allocator::create();
  runBatches(
      state, [own] { return own->allocate(kRecordBytes); }, &variable_allocator::deallocate);
  variable_allocator::destroy(own);
}

void BM_MallocVariableBaseline(benchmark::State& state) {
  runBatches(
      state, [] { return std::malloc(kRecordBytes); }, &std::free);
}

void BM_RegistryFixed(benchmark::State& state) {
  runBatches(
      state, [] { return g_fixed.allocate(); }, &fixed_allocator::deallocate);
  g_fixed.threadTerminate();
  g_fixed.reap();
}

void BM_OwnAllocatorFixedBaseline(benchmark::State& state) {
  fixed_allocator* own = fixed_allocator::create();
  runBatches(
      state, [own] { return own->allocate(); }, &fixed_allocator::deallocate);
  fixed_allocator::destroy(own);
}

void BM_MallocFixedBaseline(benchmark::State& state) {
  runBatches(
      state, [] { return std::malloc(112); }, &std::free);
}

BENCHMARK(BM_RegistryVariable)->ThreadRange(1, 4);
BENCHMARK(BM_OwnAllocatorVariableBaseline)->ThreadRange(1, 4);
BENCHMARK(BM_MallocVariableBaseline)->ThreadRange(1, 4);
BENCHMARK(BM_RegistryFixed)->ThreadRange(1, 4);
BENCHMARK(BM_OwnAllocatorFixedBaseline)->ThreadRange(1, 4);
BENCHMARK(BM_MallocFixedBaseline)->ThreadRange(1, 4);

}  // namespace

BENCHMARK_MAIN();
