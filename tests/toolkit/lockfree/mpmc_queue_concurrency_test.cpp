#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/toolkit/lockfree/tracked_element.h"
#include "toolkit/lockfree/mpmc_queue.h"

namespace {

using bex::lockfree::mpmc_queue;
using bex::lockfree::mpmc_queue_traits;

#if defined(__SANITIZE_THREAD__)
constexpr std::uint64_t kElements = 64000;
#else
constexpr std::uint64_t kElements = 400000;
#endif

// Elements carry their producer in the high bits and the producer's sequence number in the low bits.
constexpr std::uint64_t encode(std::uint64_t producer, std::uint64_t sequence) { return producer << 40 | sequence; }
constexpr std::uint64_t producerOf(std::uint64_t value) { return value >> 40; }
constexpr std::uint64_t sequenceOf(std::uint64_t value) { return value & ((std::uint64_t(1) << 40) - 1); }

// Small blocks and several lanes, so that block boundaries, spares and lane locks are crossed all the
// time.
using tracked_queue = mpmc_queue<mpmc_queue_traits<tracked_element, 4, 4, false, true>>;
using number_queue = mpmc_queue<mpmc_queue_traits<std::uint64_t, 8, 8, false, true>>;

struct stress_case {
  int producers;
  int consumers;
  // Fewer elements with many threads: a thread preempted while it holds its lane's turn stalls that
  // lane for a time slice, and on a busy host such stalls, not the queue, set the run time.
  std::uint64_t divisor = 1;
};

class MpmcQueueConcurrency : public ::testing::TestWithParam<stress_case> {};

// Every element pushed is popped exactly once and released once; since a producer's pushes take
// increasing tickets and a consumer's pops claim increasing tickets, each consumer sees each
// producer's elements in the order they were pushed.
TEST_P(MpmcQueueConcurrency, NothingLostOrDuplicatedAndEachProducersOrderKept) {
  const stress_case c = GetParam();
  const std::uint64_t kPerProducer = kElements / c.divisor / c.producers;
  const std::uint64_t total = c.producers * kPerProducer;
  tracked_element::reset(total);
  std::vector<std::atomic<int>> seen(total);
  std::atomic<std::uint64_t> popped{0};
  std::atomic<bool> orderKept{true};
  {
    tracked_queue queue;
    std::vector<std::thread> threads;
    for (int p = 0; p < c.producers; ++p) {
      threads.emplace_back([&queue, p, kPerProducer] {
        for (std::uint64_t s = 0; s < kPerProducer; ++s) {
          const std::uint64_t id = p * kPerProducer + s;
          if (s % 2 == 0) {
            queue.push_back(tracked_element(id));
          } else {
            queue.push_back_with_move(tracked_element(id));
          }
        }
      });
    }
    for (int k = 0; k < c.consumers; ++k) {
      threads.emplace_back([&] {
        std::vector<std::int64_t> last(c.producers, -1);
        tracked_element out;
        while (popped.load(std::memory_order_relaxed) < total) {
          if (!queue.try_pop(out)) {
            std::this_thread::yield();
            continue;
          }
          popped.fetch_add(1, std::memory_order_relaxed);
          const std::uint64_t producer = out.id() / kPerProducer;
          const auto sequence = static_cast<std::int64_t>(out.id() % kPerProducer);
          if (sequence <= last[producer]) {
            orderKept.store(false);
          }
          last[producer] = sequence;
          seen[out.id()].fetch_add(1);
        }
      });
    }
    for (std::thread& t : threads) {
      t.join();
    }
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(queue.popTicket(), total);
  }
  EXPECT_TRUE(orderKept.load());
  std::uint64_t wrong = 0;
  for (const std::atomic<int>& count : seen) {
    wrong += count.load() != 1;
  }
  EXPECT_EQ(wrong, 0u) << "elements lost or popped twice";
  EXPECT_TRUE(tracked_element::allReleased());
  EXPECT_FALSE(tracked_element::overReleased());
}

INSTANTIATE_TEST_SUITE_P(ProducersAndConsumers, MpmcQueueConcurrency,
                         ::testing::Values(stress_case{1, 1}, stress_case{1, 4}, stress_case{4, 1}, stress_case{4, 4},
                                           stress_case{8, 8, 4}),
                         [](const ::testing::TestParamInfo<stress_case>& info) {
                           return std::to_string(info.param.producers) + "x" + std::to_string(info.param.consumers);
                         });

// Pushes made one at a time under a mutex take their tickets in the order of their values, so the
// queue's global order is known: each consumer's pops, which claim increasing tickets, must return
// increasing values, however many consumers pop at once.
TEST(MpmcQueueConcurrencyOrder, ConsumersSeeTheGlobalTicketOrder) {
  constexpr int kProducers = 4;
  constexpr int kConsumers = 4;
  constexpr std::uint64_t kPerProducer = kElements / kProducers;
  const std::uint64_t total = kProducers * kPerProducer;
  number_queue queue;
  std::mutex pushOrder;
  std::uint64_t nextValue = 0;
  std::atomic<std::uint64_t> popped{0};
  std::atomic<bool> orderKept{true};
  std::vector<std::atomic<int>> seen(total);

  std::vector<std::thread> threads;
  for (int p = 0; p < kProducers; ++p) {
    threads.emplace_back([&] {
      for (std::uint64_t s = 0; s < kPerProducer; ++s) {
        std::lock_guard<std::mutex> guard(pushOrder);
        queue.push_back(nextValue++);
      }
    });
  }
  for (int k = 0; k < kConsumers; ++k) {
    threads.emplace_back([&] {
      std::uint64_t last = 0;
      bool first = true;
      std::uint64_t out = 0;
      while (popped.load(std::memory_order_relaxed) < total) {
        if (!queue.try_pop(out)) {
          std::this_thread::yield();
          continue;
        }
        popped.fetch_add(1, std::memory_order_relaxed);
        if (!first && out <= last) {
          orderKept.store(false);
        }
        first = false;
        last = out;
        seen[out].fetch_add(1);
      }
    });
  }
  for (std::thread& t : threads) {
    t.join();
  }
  EXPECT_TRUE(orderKept.load());
  std::uint64_t wrong = 0;
  for (const std::atomic<int>& count : seen) {
    wrong += count.load() != 1;
  }
  EXPECT_EQ(wrong, 0u);
}

// Value traits whose construction of one chosen value stalls until released, to hold a push between
// its ticket and its publication.
struct stalling_traits {
  static inline std::atomic<bool> stalled{false};
  static inline std::atomic<bool> released{false};
  static constexpr std::uint64_t kStallValue = 1000;

  static void construct(void* slot, std::uint64_t&& value) noexcept {
    if (value == kStallValue) {
      stalled.store(true);
      while (!released.load()) {
        std::this_thread::yield();
      }
    }
    ::new (slot) std::uint64_t(value);
  }
  static void moveOut(std::uint64_t& slot, std::uint64_t& out) noexcept { out = slot; }
};

// A pop claims ticket 0 once another lane's push has raised the published count, and then waits for
// the stalled push of ticket 0 rather than answering false or taking another element.
TEST(MpmcQueueConcurrencyOrder, PopThatClaimedAnUnpublishedTicketWaitsForIt) {
  mpmc_queue<mpmc_queue_traits<std::uint64_t, 64, 2, false, true, stalling_traits>> queue;
  stalling_traits::stalled = false;
  stalling_traits::released = false;

  std::thread slowProducer([&queue] { queue.push_back(stalling_traits::kStallValue); });
  while (!stalling_traits::stalled.load()) {
    std::this_thread::yield();
  }
  queue.push_back(2000);  // ticket 1, lane 1: publishes at once
  ASSERT_EQ(queue.publishedCount(), 1u);

  std::atomic<bool> popDone{false};
  std::uint64_t out = 0;
  std::thread consumer([&] {
    EXPECT_TRUE(queue.try_pop(out));
    popDone.store(true);
  });
  while (queue.popTicket() != 1) {
    std::this_thread::yield();
  }
  for (int i = 0; i < 100; ++i) {
    std::this_thread::yield();
  }
  EXPECT_FALSE(popDone.load());

  stalling_traits::released = true;
  slowProducer.join();
  consumer.join();
  EXPECT_EQ(out, stalling_traits::kStallValue);
  ASSERT_TRUE(queue.try_pop(out));
  EXPECT_EQ(out, 2000u);
}

// Every element survives the race between the push that opens a lane's next block and the pop that
// finishes its previous one, with one-slot blocks so that every operation is at a boundary.
TEST(MpmcQueueConcurrencyOrder, OneSlotBlocksUnderContention) {
  using boundary_queue = mpmc_queue<mpmc_queue_traits<std::uint64_t, 1, 2, false, true>>;
  constexpr int kThreads = 4;
  constexpr std::uint64_t kPerProducer = kElements / (4 * kThreads);
  const std::uint64_t total = kThreads * kPerProducer;
  boundary_queue queue;
  std::atomic<std::uint64_t> sum{0};
  std::atomic<std::uint64_t> popped{0};
  std::vector<std::thread> threads;
  for (int p = 0; p < kThreads; ++p) {
    threads.emplace_back([&, p] {
      for (std::uint64_t s = 0; s < kPerProducer; ++s) {
        queue.push_back(encode(p, s));
      }
    });
    threads.emplace_back([&] {
      std::uint64_t out = 0;
      while (popped.load(std::memory_order_relaxed) < total) {
        if (queue.try_pop(out)) {
          popped.fetch_add(1, std::memory_order_relaxed);
          sum.fetch_add(producerOf(out) + sequenceOf(out));
        } else {
          std::this_thread::yield();
        }
      }
    });
  }
  for (std::thread& t : threads) {
    t.join();
  }
  const std::uint64_t n = kPerProducer;
  std::uint64_t expected = 0;
  for (std::uint64_t p = 0; p < kThreads; ++p) {
    expected += p * n + n * (n - 1) / 2;
  }
  EXPECT_EQ(sum.load(), expected);
  EXPECT_TRUE(queue.empty());
}

}  // namespace
