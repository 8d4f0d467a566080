// The toolkit's queues between threads against the lock-free queues of Boost: the single-producer
// single-consumer queue against boost::lockfree::spsc_queue, and the ticket-ordered multi-producer
// multi-consumer queue against boost::lockfree::queue with 1 to 8 producers and as many consumers.
//
// Each iteration moves a fixed number of 64-bit elements from the producer threads to the consumer
// threads and ends when the last one has arrived; throughput is elements per second. Consumers that
// find the queue empty retry at once, as a consumer that has work to do would.

#include <benchmark/benchmark.h>

#include <atomic>
#include <boost/lockfree/queue.hpp>
#include <boost/lockfree/spsc_queue.hpp>
#include <cstdint>
#include <thread>
#include <vector>

#include "toolkit/lockfree/mpmc_queue.h"
#include "toolkit/lockfree/spsc_queue.h"

namespace {

constexpr std::uint64_t kElements = 1 << 20;
// Fewer for the multi-threaded runs, whose threads may outnumber the free processors of a shared host.
constexpr std::uint64_t kMpmcElements = 1 << 18;

using spsc_traits =
    bex::lockfree::spsc_queue_traits<std::uint64_t, bex::lockfree::spsc_queue_constants<1024, 1, 65536, false>>;
using toolkit_spsc = bex::lockfree::spsc_queue<spsc_traits>;
using boost_spsc = boost::lockfree::spsc_queue<std::uint64_t, boost::lockfree::capacity<65536>>;

using toolkit_mpmc = bex::lockfree::mpmc_queue<bex::lockfree::mpmc_queue_traits<std::uint64_t, 1024, 8, false, true>>;
using boost_mpmc = boost::lockfree::queue<std::uint64_t>;

// Runs `producer(index)` on `producers` threads and `consumer(index)` on `consumers` threads, and
// returns when all have finished.
template <typename Producer, typename Consumer>
void runThreads(int producers, int consumers, Producer producer, Consumer consumer) {
  std::vector<std::thread> threads;
  for (int i = 0; i < consumers; ++i) {
    threads.emplace_back(consumer, i);
  }
  for (int i = 0; i < producers; ++i) {
    threads.emplace_back(producer, i);
  }
  for (std::thread& t : threads) {
    t.join();
  }
}

// The consumer reads what is there through an iterator and releases it with one erase per batch, as
// the owners of the queue do.
void BM_SpscToolkitBatchErase(benchmark::State& state) {
  std::uint64_t checksum = 0;
  for (auto _ : state) {
    toolkit_spsc queue;
    runThreads(
        1, 1,
        [&](int) {
          for (std::uint64_t i = 0; i < kElements; ++i) {
            queue.push_back(i);
          }
        },
        [&](int) {
          std::uint64_t received = 0;
          while (received < kElements) {
            toolkit_spsc::iterator it(&queue);
            toolkit_spsc::iterator last;
            for (; it != toolkit_spsc::iterator(); ++it) {
              checksum += *it;
              last = it;
            }
            if (last != toolkit_spsc::iterator()) {
              received += queue._eraseUpto(last.getSlab(), last.position());
            }
          }
        });
  }
  benchmark::DoNotOptimize(checksum);
  state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_SpscToolkitBatchErase)->UseRealTime();

// The consumer releases every element as soon as it has read it.
void BM_SpscToolkitEraseEach(benchmark::State& state) {
  std::uint64_t checksum = 0;
  for (auto _ : state) {
    toolkit_spsc queue;
    runThreads(
        1, 1,
        [&](int) {
          for (std::uint64_t i = 0; i < kElements; ++i) {
            queue.push_back(i);
          }
        },
        [&](int) {
          std::uint64_t received = 0;
          while (received < kElements) {
            toolkit_spsc::iterator it(&queue);
            if (it != toolkit_spsc::iterator()) {
              checksum += *it;
              received += queue._eraseUpto(it.getSlab(), it.position());
            }
          }
        });
  }
  benchmark::DoNotOptimize(checksum);
  state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_SpscToolkitEraseEach)->UseRealTime();

// Boost's ring is bounded: its producer retries while the ring is full.
void BM_SpscBoostPopEach(benchmark::State& state) {
  std::uint64_t checksum = 0;
  for (auto _ : state) {
    boost_spsc queue;
    runThreads(
        1, 1,
        [&](int) {
          for (std::uint64_t i = 0; i < kElements; ++i) {
            while (!queue.push(i)) {
            }
          }
        },
        [&](int) {
          std::uint64_t value = 0;
          for (std::uint64_t received = 0; received < kElements;) {
            if (queue.pop(value)) {
              checksum += value;
              ++received;
            }
          }
        });
  }
  benchmark::DoNotOptimize(checksum);
  state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_SpscBoostPopEach)->UseRealTime();

// Boost's own batch read, the counterpart of the toolkit's batch erase.
void BM_SpscBoostConsumeAll(benchmark::State& state) {
  std::uint64_t checksum = 0;
  for (auto _ : state) {
    boost_spsc queue;
    runThreads(
        1, 1,
        [&](int) {
          for (std::uint64_t i = 0; i < kElements; ++i) {
            while (!queue.push(i)) {
            }
          }
        },
        [&](int) {
          for (std::uint64_t received = 0; received < kElements;) {
            received += queue.consume_all([&](std::uint64_t value) { checksum += value; });
          }
        });
  }
  benchmark::DoNotOptimize(checksum);
  state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_SpscBoostConsumeAll)->UseRealTime();

// Producers and consumers in equal numbers (the argument); the elements are split evenly.
template <typename Queue, typename Push, typename Pop>
void runMpmc(benchmark::State& state, Queue& queue, Push push, Pop pop) {
  const int threads = static_cast<int>(state.range(0));
  const std::uint64_t perProducer = kMpmcElements / threads;
  const std::uint64_t total = perProducer * threads;
  std::atomic<std::uint64_t> received{0};
  std::atomic<std::uint64_t> checksum{0};
  for (auto _ : state) {
    received.store(0);
    runThreads(
        threads, threads,
        [&](int) {
          for (std::uint64_t i = 0; i < perProducer; ++i) {
            push(queue, i);
          }
        },
        [&](int) {
          std::uint64_t sum = 0;
          std::uint64_t value = 0;
          while (received.load(std::memory_order_relaxed) < total) {
            if (pop(queue, value)) {
              sum += value;
              received.fetch_add(1, std::memory_order_relaxed);
            }
          }
          checksum.fetch_add(sum);
        });
  }
  benchmark::DoNotOptimize(checksum.load());
  state.SetItemsProcessed(state.iterations() * total);
}

void BM_MpmcToolkit(benchmark::State& state) {
  toolkit_mpmc queue;
  runMpmc(
      state, queue, [](toolkit_mpmc& q, std::uint64_t v) { q.push_back(v); },
      [](toolkit_mpmc& q, std::uint64_t& v) { return q.try_pop(v); });
}
BENCHMARK(BM_MpmcToolkit)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();

// Boost's queue starts with enough free nodes for the whole run, so it does not allocate while timed.
void BM_MpmcBoost(benchmark::State& state) {
  boost_mpmc queue(kMpmcElements);
  runMpmc(
      state, queue,
      [](boost_mpmc& q, std::uint64_t v) {
        while (!q.push(v)) {
        }
      },
      [](boost_mpmc& q, std::uint64_t& v) { return q.pop(v); });
}
BENCHMARK(BM_MpmcBoost)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
