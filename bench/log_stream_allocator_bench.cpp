// The memory of log records against the system allocator, in the same run:
// - a record buffer growing from 1 KiB to 16 KiB by doubling while it is written, against malloc and
//   realloc of the same steps;
// - a block allocated on one thread and freed on another (the way every record travels to the logging
//   thread), handed over through a ring, against malloc and free.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "toolkit/logger/log_stream_buffer.h"
#include "toolkit/memory/log_stream_allocator.h"

namespace {

constexpr std::size_t chunk_bytes = 512;
constexpr std::size_t final_bytes = 16 * 1024;
constexpr std::size_t record_bytes = 200;

const char g_chunk[chunk_bytes] = {'x'};

void BM_LogStreamBufferGrowth(benchmark::State& state) {
  bex::log_stream_allocator::init();
  for (auto _ : state) {
    bex::log_stream_buffer buffer;
    buffer.reserve(1024);
    while (buffer.length() < final_bytes) buffer.append(g_chunk, chunk_bytes);
    benchmark::DoNotOptimize(buffer.data());
  }
  bex::log_stream_allocator::terminate();
}
BENCHMARK(BM_LogStreamBufferGrowth);

// The same writes with the buffer doubled by realloc.
void BM_Baseline_ReallocGrowth(benchmark::State& state) {
  for (auto _ : state) {
    std::size_t capacity = 1024;
    std::size_t length = 0;
    auto* data = static_cast<char*>(std::malloc(capacity));
    while (length < final_bytes) {
      if (length + chunk_bytes > capacity) {
        capacity *= 2;
        data = static_cast<char*>(std::realloc(data, capacity));
      }
      std::memcpy(data + length, g_chunk, chunk_bytes);
      length += chunk_bytes;
    }
    benchmark::DoNotOptimize(data);
    std::free(data);
  }
}
BENCHMARK(BM_Baseline_ReallocGrowth);

// A single-producer, single-consumer ring of block addresses; the consumer frees what it pops.
class release_ring {
 public:
  template <class Free>
  void runConsumer(Free free) {
    std::uint64_t popped = 0;
    for (;;) {
      while (popped == _pushed.load(std::memory_order_acquire)) {
        if (_stop.load(std::memory_order_acquire) && popped == _pushed.load(std::memory_order_acquire)) return;
      }
      free(_slots[popped % slot_count]);
      _popped.store(++popped, std::memory_order_release);
    }
  }
  void push(void* block) {
    while (_pushedLocal - _popped.load(std::memory_order_acquire) == slot_count) {
    }
    _slots[_pushedLocal % slot_count] = block;
    _pushed.store(++_pushedLocal, std::memory_order_release);
  }
  void stop() { _stop.store(true, std::memory_order_release); }

 private:
  static constexpr std::uint64_t slot_count = 4096;
  void* _slots[slot_count] = {};
  std::uint64_t _pushedLocal = 0;
  alignas(128) std::atomic<std::uint64_t> _pushed{0};
  alignas(128) std::atomic<std::uint64_t> _popped{0};
  std::atomic<bool> _stop{false};
};

template <class Allocate, class Free>
void allocateHereFreeThere(benchmark::State& state, Allocate allocate, Free free) {
  auto ring = std::make_unique<release_ring>();
  std::thread consumer([&] { ring->runConsumer(free); });
  for (auto _ : state) {
    void* block = allocate(record_bytes);
    std::memset(block, 'r', 64);
    ring->push(block);
  }
  ring->stop();
  consumer.join();
}

void BM_AllocateHereFreeThere(benchmark::State& state) {
  bex::log_stream_allocator::init();
  allocateHereFreeThere(
      state, [](std::size_t bytes) { return bex::log_stream_allocator::allocate(bytes); },
      [](void* block) { bex::log_stream_allocator::deallocate(block); });
  bex::log_stream_allocator::terminate();
}
BENCHMARK(BM_AllocateHereFreeThere)->UseRealTime();

void BM_Baseline_MallocHereFreeThere(benchmark::State& state) {
  allocateHereFreeThere(
      state, [](std::size_t bytes) { return std::malloc(bytes); }, [](void* block) { std::free(block); });
}
BENCHMARK(BM_Baseline_MallocHereFreeThere)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
