// One allocate and one release of a slab of the memory-mapped file allocator, at 1 and 8 threads sharing one
// file, against malloc/free of the same payload size in the same run. A release zeroes the payload (so a
// recovered file never shows a released slab's bytes), so malloc/free with the same memset is shown as well.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "zarn/storage/zarn_mmap_file_allocator.h"

namespace {

constexpr std::uint64_t kPayload = 4096 - 128;

// One scratch file for the whole run, with room for every thread without growth in the timed loop.
zarn::zarn_mmap_file_allocator& sharedAllocator() {
  static zarn::zarn_mmap_file_allocator allocator;
  static const bool opened = [] {
    const std::string name = "zarn_mmap_bench_" + std::to_string(::getpid()) + ".mmap";
    const std::string path = (std::filesystem::temp_directory_path() / name).string();
    return allocator.init(path.c_str(), kPayload, 1024, 1, 1) == zarn::kMmapCreated;
  }();
  if (!opened) std::abort();
  return allocator;
}

void BM_MmapFileAllocator(benchmark::State& state) {
  zarn::zarn_mmap_file_allocator& allocator = sharedAllocator();
  for (auto _ : state) {
    void* payload = allocator.allocate();
    benchmark::DoNotOptimize(payload);
    allocator.deallocate(payload);
  }
}
BENCHMARK(BM_MmapFileAllocator)->Threads(1)->Threads(8)->UseRealTime();

void BM_Malloc(benchmark::State& state) {
  for (auto _ : state) {
    void* block = std::malloc(kPayload);
    benchmark::DoNotOptimize(block);
    std::free(block);
  }
}
BENCHMARK(BM_Malloc)->Threads(1)->Threads(8)->UseRealTime();

void BM_MallocZeroingOnFree(benchmark::State& state) {
  for (auto _ : state) {
    void* block = std::malloc(kPayload);
    benchmark::DoNotOptimize(block);
    std::memset(block, 0, kPayload);
    benchmark::ClobberMemory();
    std::free(block);
  }
}
BENCHMARK(BM_MallocZeroingOnFree)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
