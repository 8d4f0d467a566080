// The thread tracker's enter/leave pair with each entry fence: a full fence on entry, membarrier
// (a compiler barrier on entry, the barrier paid by the waiter), and the per-process choice; against
// the same pair with no ordering at all, which is the floor. Then the waiter's side: `wait` with 0, 2, 4
// and 8 threads entering and leaving the same instance, for the full fence and for membarrier.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "toolkit/lockfree/thread_tracker.h"

namespace {

namespace tracker = bex::lockfree::_lf_thread_tracker_detail;

// The floor: entry stores with nothing ordering them against later loads. Unsound for retirement;
// measured only to show what each fence costs on top of it.
struct unordered_entry {
  static void prepare() noexcept {}
  static void onEnter() noexcept { std::atomic_signal_fence(std::memory_order_seq_cst); }
  static void beforeWalk() noexcept {}
};

template <typename Fence>
struct tracked_structure {
  std::atomic<const int*> table{nullptr};
};

template <typename Fence>
bool skipWithoutMembarrier(benchmark::State& state) {
  if (std::is_same_v<Fence, tracker::membarrier_entry_fence> && !tracker::isMembarrierUsable()) {
    state.SkipWithError("membarrier is not available here");
    return true;
  }
  return false;
}

// One operation's bracket around a load of the structure's retirable pointer, as a map lookup does.
template <typename Fence>
void BM_EnterLeave(benchmark::State& state) {
  if (skipWithoutMembarrier<Fence>(state)) {
    return;
  }
  using tracker_type = tracker::lf_thread_tracker_impl<tracked_structure<Fence>, Fence>;
  static tracked_structure<Fence> structure;
  for (auto _ : state) {
    const std::uint64_t exitValue = tracker_type::enter(&structure);
    benchmark::DoNotOptimize(structure.table.load(std::memory_order_acquire));
    tracker_type::leave(exitValue);
  }
}

BENCHMARK(BM_EnterLeave<unordered_entry>)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(BM_EnterLeave<tracker::full_entry_fence>)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(BM_EnterLeave<tracker::membarrier_entry_fence>)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(BM_EnterLeave<tracker::chosen_entry_fence>)->ThreadRange(1, 8)->UseRealTime();

template <typename Fence>
struct waited_structure {};

// A retirement's wait while `range(0)` threads keep entering and leaving the instance.
template <typename Fence>
void BM_Wait(benchmark::State& state) {
  if (skipWithoutMembarrier<Fence>(state)) {
    return;
  }
  using tracker_type = tracker::lf_thread_tracker_impl<waited_structure<Fence>, Fence>;
  static int instance = 0;
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  for (int r = 0; r < state.range(0); ++r) {
    readers.emplace_back([&] {
      while (!stop.load(std::memory_order_relaxed)) {
        tracker_type::leave(tracker_type::enter(&instance));
      }
    });
  }
  for (auto _ : state) {
    tracker_type::wait(reinterpret_cast<std::uintptr_t>(&instance));
  }
  stop = true;
  for (std::thread& reader : readers) {
    reader.join();
  }
}

BENCHMARK(BM_Wait<tracker::full_entry_fence>)->Arg(0)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();
BENCHMARK(BM_Wait<tracker::membarrier_entry_fence>)->Arg(0)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
