// The toolkit's heap, aligned and accounted-mapping functions, each against the system call it wraps in
// the same run: malloc/free, aligned_alloc/free and raw mmap/munmap. Compare each pair at the same size;
// the difference is the price of the out-of-memory check, the raw-address word and the two counter
// additions.
#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

#include "toolkit/memory/allocate.h"
#include "toolkit/memory/mmap.h"

namespace {

void BM_SystemMalloc(benchmark::State& state) {
  const auto length = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    void* block = std::malloc(length);
    benchmark::DoNotOptimize(block);
    std::free(block);
  }
}
BENCHMARK(BM_SystemMalloc)->Arg(64)->Arg(1024)->Arg(16384);

void BM_BexAllocate(benchmark::State& state) {
  const auto length = static_cast<std::uint64_t>(state.range(0));
  for (auto _ : state) {
    void* block = bex::allocate(length);
    benchmark::DoNotOptimize(block);
    bex::deallocate(block);
  }
}
BENCHMARK(BM_BexAllocate)->Arg(64)->Arg(1024)->Arg(16384);

void BM_SystemAlignedAlloc(benchmark::State& state) {
  const auto length = static_cast<std::size_t>(state.range(0));
  const std::size_t rounded = (length + 127) & ~std::size_t{127};  // aligned_alloc wants a multiple
  for (auto _ : state) {
    void* block = std::aligned_alloc(128, rounded);
    benchmark::DoNotOptimize(block);
    std::free(block);
  }
}
BENCHMARK(BM_SystemAlignedAlloc)->Arg(64)->Arg(1024)->Arg(16384);

void BM_BexAlignedAllocate(benchmark::State& state) {
  const auto length = static_cast<std::uint64_t>(state.range(0));
  for (auto _ : state) {
    void* block = bex::memory::aligned::allocate(length);
    benchmark::DoNotOptimize(block);
    bex::memory::aligned::deallocate(block);
  }
}
BENCHMARK(BM_BexAlignedAllocate)->Arg(64)->Arg(1024)->Arg(16384);

void BM_SystemMmap(benchmark::State& state) {
  const auto length = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    void* memory = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    benchmark::DoNotOptimize(memory);
    ::munmap(memory, length);
  }
}
BENCHMARK(BM_SystemMmap)->Arg(4096)->Arg(1 << 20);

void BM_BexMmap(benchmark::State& state) {
  const auto length = static_cast<std::uint64_t>(state.range(0));
  for (auto _ : state) {
    void* memory = bex::mmap(length, 0);
    benchmark::DoNotOptimize(memory);
    bex::munmap(memory, length);
  }
}
BENCHMARK(BM_BexMmap)->Arg(4096)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
