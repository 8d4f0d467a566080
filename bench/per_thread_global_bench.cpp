// Reaching the calling thread's object: bex::system::per_thread_global against a plain thread_local
// object (the lower bound) and against pthread_getspecific (the library lookup the holder avoids on its
// fast path).

#include <benchmark/benchmark.h>
#include <pthread.h>

#include <cstdint>

#include "toolkit/util/system/per_thread_global.h"

namespace {

struct tracking_context {
  std::uint64_t lastKey;
  std::uint64_t lastRecord;
};

bex::system::per_thread_global<tracking_context, true> holder;

void BM_PerThreadGlobal(benchmark::State& state) {
  for (auto _ : state) {
    tracking_context& context = holder.get();
    ++context.lastKey;
    benchmark::DoNotOptimize(context.lastKey);
  }
}

thread_local tracking_context plainContext{};

void BM_ThreadLocalBaseline(benchmark::State& state) {
  for (auto _ : state) {
    ++plainContext.lastKey;
    benchmark::DoNotOptimize(plainContext.lastKey);
  }
}

pthread_key_t makeKey() {
  pthread_key_t key;
  pthread_key_create(&key, nullptr);
  return key;
}

void BM_PthreadGetspecificBaseline(benchmark::State& state) {
  static const pthread_key_t key = makeKey();
  tracking_context own{};
  pthread_setspecific(key, &own);
  for (auto _ : state) {
    auto* context = static_cast<tracking_context*>(pthread_getspecific(key));
    ++context->lastKey;
    benchmark::DoNotOptimize(context->lastKey);
  }
  pthread_setspecific(key, nullptr);
}

BENCHMARK(BM_PerThreadGlobal)->ThreadRange(1, 8);
BENCHMARK(BM_ThreadLocalBaseline)->ThreadRange(1, 8);
BENCHMARK(BM_PthreadGetspecificBaseline)->ThreadRange(1, 8);

}  // namespace

BENCHMARK_MAIN();
