// The spin lock against std::mutex (and the adaptive mutex_lock), alone and with 2, 4 and 8 threads
// contending for one lock around a tiny critical section; and a ping-pong hand-off between two threads
// through event words against std::condition_variable with std::mutex.

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "toolkit/lock/mutex_lock.h"
#include "toolkit/lock/spin_lock.h"
#include "toolkit/sync/mpmc_event_waiter.h"

namespace {

// One lock and the counter it guards, shared by all threads of a benchmark, on lines of their own.
template <typename Lock>
struct alignas(128) guarded_counter {
  Lock lock;
  alignas(64) std::uint64_t value = 0;
};

template <typename Lock>
void BM_LockIncrement(benchmark::State& state) {
  static guarded_counter<Lock> shared;
  for (auto _ : state) {
    shared.lock.lock();
    ++shared.value;
    shared.lock.unlock();
  }
  benchmark::DoNotOptimize(shared.value);
}

BENCHMARK(BM_LockIncrement<bex::lock::spin_lock_impl<unsigned long>>)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(BM_LockIncrement<bex::lock::spin_lock_impl<unsigned char>>)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(BM_LockIncrement<std::mutex>)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(BM_LockIncrement<bex::lock::mutex_lock>)->ThreadRange(1, 8)->UseRealTime();

using event_type = bex::sync::mpmc_event_waiter_t<1u>;

// A partner thread answers each ping with a pong; one benchmark iteration is one round trip.
struct event_ping_pong {
  event_type toPong;
  event_type toPing;
  std::atomic<std::uint64_t> ping{0};
  std::atomic<std::uint64_t> pong{0};

  static void await(event_type& event, const std::atomic<std::uint64_t>& word, std::uint64_t target) {
    unsigned expected = event.expected();
    while (word.load(std::memory_order_acquire) < target) {
      const timespec timeout{0, 1000000};
      event._wait(expected, &timeout);
    }
  }
  void partner(std::uint64_t last) {
    for (std::uint64_t n = 1; n <= last; ++n) {
      await(toPong, ping, n);
      pong.store(n, std::memory_order_release);
      toPing.notifyOne();
    }
  }
  void roundTrip(std::uint64_t n) {
    ping.store(n, std::memory_order_release);
    toPong.notifyOne();
    await(toPing, pong, n);
  }
};

struct condition_ping_pong {
  std::mutex mutex;
  std::condition_variable toPong;
  std::condition_variable toPing;
  std::uint64_t ping = 0;
  std::uint64_t pong = 0;

  void partner(std::uint64_t last) {
    for (std::uint64_t n = 1; n <= last; ++n) {
      std::unique_lock lock(mutex);
      toPong.wait(lock, [&] { return ping >= n; });
      pong = n;
      lock.unlock();
      toPing.notify_one();
    }
  }
  void roundTrip(std::uint64_t n) {
    std::unique_lock lock(mutex);
    ping = n;
    lock.unlock();
    toPong.notify_one();
    lock.lock();
    toPing.wait(lock, [&] { return pong >= n; });
  }
};

template <typename PingPong>
void BM_PingPong(benchmark::State& state) {
  PingPong pingPong;
  const std::uint64_t last = state.max_iterations;
  std::thread partner([&] { pingPong.partner(last); });
  std::uint64_t n = 0;
  for (auto _ : state) {
    pingPong.roundTrip(++n);
  }
  // The partner expects exactly `last` pings.
  while (n < last) {
    pingPong.roundTrip(++n);
  }
  partner.join();
}

BENCHMARK(BM_PingPong<event_ping_pong>)->UseRealTime();
BENCHMARK(BM_PingPong<condition_ping_pong>)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
