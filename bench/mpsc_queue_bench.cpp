// Many producers into one consumer: bex::lockfree::mpsc_queue and bex::lockfree::mpsc_ring_buffer
// against boost::lockfree::queue (unbounded, and bounded for the ring) and a std::mutex-guarded
// std::deque whose consumer takes everything queued under one lock. Each iteration starts P producer
// threads that push their share of kItems 64-bit values while the benchmark thread consumes all of
// them; the rate is items per second of wall time for the whole hand-off.

#include <benchmark/benchmark.h>

#include <atomic>
#include <boost/lockfree/queue.hpp>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "toolkit/lockfree/mpsc_queue.h"
#include "toolkit/lockfree/mpsc_ring_buffer.h"

namespace {

constexpr std::uint64_t kItems = 1 << 19;

using bex_queue = bex::lockfree::mpsc_queue<bex::lockfree::mpsc_queue_traits<std::uint64_t, 1024>>;
using bex_ring = bex::lockfree::mpsc_ring_buffer<
    bex::lockfree::mpsc_ring_buffer_traits<std::uint64_t, bex::lockfree::mpsc_ring_buffer_constants<4096>>>;
using boost_queue = boost::lockfree::queue<std::uint64_t>;
using boost_bounded_queue = boost::lockfree::queue<std::uint64_t, boost::lockfree::capacity<4096>>;

struct mutex_deque {
  std::mutex mutex;
  std::deque<std::uint64_t> items;
};

// Runs `producers` threads calling push(value) for their share of kItems while this thread calls
// drain(sink) until every item has arrived; `sink` checks nothing but keeps the values alive.
template <typename Push, typename Drain>
void handOff(benchmark::State& state, Push push, Drain drain) {
  const auto producers = static_cast<std::uint64_t>(state.range(0));
  const std::uint64_t share = kItems / producers;
  const std::uint64_t total = share * producers;
  for (auto _ : state) {
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (std::uint64_t p = 0; p < producers; ++p) {
      threads.emplace_back([&, p] {
        while (!go.load(std::memory_order_acquire)) {
        }
        for (std::uint64_t i = 0; i < share; ++i) {
          push(p * share + i);
        }
      });
    }
    std::uint64_t received = 0;
    std::uint64_t sum = 0;
    go.store(true, std::memory_order_release);
    while (received < total) {
      const std::uint64_t got = drain([&sum](std::uint64_t value) { sum += value; });
      if (got == 0) {
        std::this_thread::yield();
      }
      received += got;
    }
    benchmark::DoNotOptimize(sum);
    for (std::thread& thread : threads) {
      thread.join();
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * total));
}

void BM_BexMpscQueue(benchmark::State& state) {
  bex_queue queue;
  handOff(
      state, [&](std::uint64_t value) { queue.push_back_with_args(value); },
      [&](auto sink) {
        std::uint64_t count = 0;
        bex_queue::processing_transaction batch(queue);
        for (; batch.valid(); batch.advance()) {
          sink(batch.current());
          ++count;
        }
        return count;
      });
}

void BM_BoostQueue(benchmark::State& state) {
  boost_queue queue(65536);
  handOff(
      state, [&](std::uint64_t value) { queue.push(value); }, [&](auto sink) { return queue.consume_all(sink); });
}

void BM_MutexDeque(benchmark::State& state) {
  mutex_deque queue;
  std::deque<std::uint64_t> taken;
  handOff(
      state,
      [&](std::uint64_t value) {
        std::lock_guard<std::mutex> guard(queue.mutex);
        queue.items.push_back(value);
      },
      [&](auto sink) {
        {
          std::lock_guard<std::mutex> guard(queue.mutex);
          taken.swap(queue.items);
        }
        const std::uint64_t count = taken.size();
        for (std::uint64_t value : taken) {
          sink(value);
        }
        taken.clear();
        return count;
      });
}

void BM_BexMpscRingBuffer(benchmark::State& state) {
  bex_ring ring;
  ring.init(zarn::zarn_string("bench ring"));
  bex_ring::process_consumer consumer(ring);
  handOff(
      state, [&](std::uint64_t value) { ring.push(value); }, [&](auto sink) { return consumer.drain(sink); });
}

void BM_BoostBoundedQueue(benchmark::State& state) {
  boost_bounded_queue queue;
  handOff(
      state,
      [&](std::uint64_t value) {
        while (!queue.bounded_push(value)) {
          std::this_thread::yield();
        }
      },
      [&](auto sink) { return queue.consume_all(sink); });
}

void producerCounts(benchmark::internal::Benchmark* bench) {
  for (int producers : {1, 2, 4, 8, 15}) {
    bench->Arg(producers);
  }
  bench->ArgName("producers")->UseRealTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_BexMpscQueue)->Apply(producerCounts);
BENCHMARK(BM_BoostQueue)->Apply(producerCounts);
BENCHMARK(BM_MutexDeque)->Apply(producerCounts);
BENCHMARK(BM_BexMpscRingBuffer)->Apply(producerCounts);
BENCHMARK(BM_BoostBoundedQueue)->Apply(producerCounts);

}  // namespace

BENCHMARK_MAIN();
