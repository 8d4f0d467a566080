// Clock and tick reads of bex::system against the system clock (through the vDSO) and the standard
// library's steady clock.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>

#include "toolkit/util/system/perf_timer.h"
#include "toolkit/util/system/system.h"
#include "toolkit/util/system/time.h"
#include "toolkit/util/system/tsc.h"

namespace {

struct initialised_host {
  initialised_host() { bex::system::init(); }
};
const initialised_host g_host;

void BM_MonotonicTime(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(bex::system::time::monotonicTime());
  }
}
BENCHMARK(BM_MonotonicTime);

void BM_ElapsedTimeSince(benchmark::State& state) {
  const std::uint64_t start = bex::system::time::monotonicTime();
  for (auto _ : state) {
    benchmark::DoNotOptimize(bex::system::time::elapsedTime(start));
  }
}
BENCHMARK(BM_ElapsedTimeSince);

void BM_TscRead(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(bex::system::tsc::read());
  }
}
BENCHMARK(BM_TscRead);

void BM_PerfTimerElapsed(benchmark::State& state) {
  bex::system::perf_timer timer(bex::system::time::g_isTscInvariant);
  timer.start();
  for (auto _ : state) {
    benchmark::DoNotOptimize(timer.elapsedTime());
  }
}
BENCHMARK(BM_PerfTimerElapsed);

void BM_RealTimeNow(benchmark::State& state) {
  timespec now;
  for (auto _ : state) {
    bex::system::time::now(&now);
    benchmark::DoNotOptimize(now);
  }
}
BENCHMARK(BM_RealTimeNow);

// Baselines.
void BM_ClockGettimeMonotonic(benchmark::State& state) {
  timespec now;
  for (auto _ : state) {
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    benchmark::DoNotOptimize(now);
  }
}
BENCHMARK(BM_ClockGettimeMonotonic);

void BM_ClockGettimeMonotonicRaw(benchmark::State& state) {
  timespec now;
  for (auto _ : state) {
    ::clock_gettime(CLOCK_MONOTONIC_RAW, &now);
    benchmark::DoNotOptimize(now);
  }
}
BENCHMARK(BM_ClockGettimeMonotonicRaw);

void BM_ClockGettimeRealtime(benchmark::State& state) {
  timespec now;
  for (auto _ : state) {
    ::clock_gettime(CLOCK_REALTIME, &now);
    benchmark::DoNotOptimize(now);
  }
}
BENCHMARK(BM_ClockGettimeRealtime);

void BM_SteadyClockNow(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::chrono::steady_clock::now());
  }
}
BENCHMARK(BM_SteadyClockNow);

}  // namespace

BENCHMARK_MAIN();
