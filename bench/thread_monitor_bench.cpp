// The costs the thread monitor and its monitored lock put on every monitored thread: a ping against a plain
// increment, an uncontended monitored lock against the bare system mutex, and a start and join of a
// toolkit thread against std::thread.
#include <benchmark/benchmark.h>
#include <pthread.h>

#include <cstdint>
#include <thread>

#include "toolkit/util/thread.h"
#include "zarn/core/zarn_monitored_mutex.h"
#include "zarn/core/zarn_thread_monitor.h"

namespace {

void BM_PlainIncrement(benchmark::State& state) {
  std::uint64_t counter = 0;
  for (auto _ : state) {
    ++counter;
    benchmark::DoNotOptimize(counter);
  }
}
BENCHMARK(BM_PlainIncrement);

void BM_Ping(benchmark::State& state) {
  zarn::zarn_thread_monitor::monitored_thread record;
  for (auto _ : state) {
    record.ping();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Ping);

void BM_SystemMutexLockUnlock(benchmark::State& state) {
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  for (auto _ : state) {
    ::pthread_mutex_lock(&mutex);
    ::pthread_mutex_unlock(&mutex);
  }
}
BENCHMARK(BM_SystemMutexLockUnlock);

void BM_MonitoredLockUnlock(benchmark::State& state) {
  bex::lock::monitored_mutex_lock lock;
  for (auto _ : state) {
    lock.lock();
    lock.unlock();
  }
}
BENCHMARK(BM_MonitoredLockUnlock);

void BM_MonitoredTimedLockUnlock(benchmark::State& state) {
  bex::lock::monitored_mutex_lock lock;
  for (auto _ : state) {
    lock.lock(1);
    lock.unlock();
  }
}
BENCHMARK(BM_MonitoredTimedLockUnlock);

void BM_StdThreadStartJoin(benchmark::State& state) {
  for (auto _ : state) {
    std::thread thread([] {});
    thread.join();
  }
}
BENCHMARK(BM_StdThreadStartJoin);

void BM_ToolkitThreadStartJoin(benchmark::State& state) {
  bex::thread thread([] {});
  for (auto _ : state) {
    thread.start();
    thread.join();
  }
}
BENCHMARK(BM_ToolkitThreadStartJoin);

}  // namespace

BENCHMARK_MAIN();
