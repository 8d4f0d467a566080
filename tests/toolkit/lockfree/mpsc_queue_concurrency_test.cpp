#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <new>
#include <thread>
#include <vector>

#include "tests/toolkit/lockfree/tracked_element.h"
#include "toolkit/lockfree/mpsc_queue.h"

namespace {

using bex::lockfree::mpsc_queue;
using bex::lockfree::mpsc_queue_intrusive_traits;
using bex::lockfree::mpsc_queue_traits;
using bex::lockfree::mpsc_sequence_word;

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr std::uint64_t kScale = 10;
#else
constexpr std::uint64_t kScale = 1;
#endif

struct tagged {
  std::uint32_t producer;
  std::uint64_t sequence;
};

struct alignas(64) tagged_update {
  tagged_update(std::uint32_t producer, std::uint64_t number) noexcept : _producer(producer), _number(number) {}

  std::array<mpsc_sequence_word*, 1> sequenceCopies() noexcept { return {&_sequenceCopy}; }

  mpsc_sequence_word _sequence;
  std::uint32_t _producer;
  std::uint64_t _number;
  mpsc_sequence_word _sequenceCopy;
};

// What the consumer saw: per producer, the count received and whether any came out of order.
struct tally {
  explicit tally(std::uint32_t producers) : next(producers, 0) {}

  void see(std::uint32_t producer, std::uint64_t sequence) {
    if (producer >= next.size() || sequence != next[producer]) {
      ++outOfOrder;
      return;
    }
    ++next[producer];
    ++total;
  }

  std::vector<std::uint64_t> next;
  std::uint64_t total = 0;
  std::uint64_t outOfOrder = 0;
};

// Consumes in batches until `expected` elements arrived; every seventh batch stops early so that
// partly processed batches and partly released blocks occur.
template <typename Queue, typename See>
void consumeAll(Queue& queue, std::uint64_t expected, const tally& counts, See see) {
  std::uint64_t batches = 0;
  while (counts.total + counts.outOfOrder < expected) {
    typename Queue::processing_transaction batch(queue);
    if (!batch.valid()) {
      std::this_thread::yield();
      continue;
    }
    const std::uint64_t stopAfter = ++batches % 7 == 0 ? 3 : ~std::uint64_t(0);
    for (std::uint64_t n = 0; batch.valid() && n < stopAfter; ++n) {
      see(batch.current());
      batch.advance();
    }
  }
}

template <std::uint64_t S>
void runStress(std::uint32_t producers, std::uint64_t perProducer) {
  mpsc_queue<mpsc_queue_traits<tagged, S>> queue;
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (std::uint32_t p = 0; p < producers; ++p) {
    threads.emplace_back([&, p] {
      while (!go.load()) {
        std::this_thread::yield();
      }
      for (std::uint64_t i = 0; i < perProducer; ++i) {
        queue.push_back_with_args(tagged{p, i});
      }
    });
  }
  tally counts(producers);
  go.store(true);
  consumeAll(queue, producers * perProducer, counts,
             [&](const tagged& element) { counts.see(element.producer, element.sequence); });
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(counts.outOfOrder, 0u);
  EXPECT_EQ(counts.total, producers * perProducer);
  for (std::uint32_t p = 0; p < producers; ++p) {
    EXPECT_EQ(counts.next[p], perProducer) << "producer " << p;
  }
  EXPECT_EQ(queue.pushedCount(), producers * perProducer);
  EXPECT_EQ(queue.consumedCount(), producers * perProducer);
  EXPECT_LE(queue.freeSlabCount(), 1u);
}

class MpscQueueStressTest : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(MpscQueueStressTest, NothingLostOrDuplicatedAndEachProducersOrderKept) {
  runStress<64>(GetParam(), 20000 / kScale);
  runStress<1024>(GetParam(), 20000 / kScale);
}

INSTANTIATE_TEST_SUITE_P(Producers, MpscQueueStressTest, ::testing::Range(1u, 16u));

// More producers in flight than a block has slots: several blocks are opened at once and must be
// linked in order, and a push may find newer blocks already linked after its own.
TEST(MpscQueueConcurrencyTest, MoreProducersThanSlotsPerBlock) { runStress<2>(16, 1000 / kScale); }

// The consumer clears while producers keep opening blocks and taking the spare: every element is
// released exactly once, by a batch, a clear or the destructor, and no freed block is touched.
TEST(MpscQueueConcurrencyTest, ClearRacingProducersReleasesEveryElementOnce) {
  constexpr std::uint32_t kProducers = 6;
  const std::uint64_t perProducer = 20000 / kScale;
  tracked_element::reset(kProducers * perProducer);
  {
    mpsc_queue<mpsc_queue_traits<tracked_element, 4>> queue;
    std::atomic<std::uint32_t> running{kProducers};
    std::vector<std::thread> threads;
    for (std::uint32_t p = 0; p < kProducers; ++p) {
      threads.emplace_back([&, p] {
        for (std::uint64_t i = 0; i < perProducer; ++i) {
          queue.push_back_with_args(tracked_element(p * perProducer + i));
        }
        running.fetch_sub(1);
      });
    }
    std::uint64_t rounds = 0;
    while (running.load() != 0) {
      if (++rounds % 3 == 0) {
        queue.clear();
        continue;
      }
      decltype(queue)::processing_transaction batch(queue);
      while (batch.valid()) {
        batch.advance();
      }
    }
    for (std::thread& thread : threads) {
      thread.join();
    }
  }
  EXPECT_TRUE(tracked_element::allReleased());
  EXPECT_FALSE(tracked_element::overReleased());
}

TEST(MpscQueueConcurrencyTest, IntrusiveProducersPublishEveryCopy) {
  constexpr std::uint32_t kProducers = 8;
  const std::uint64_t perProducer = 10000 / kScale;
  using queue_type = mpsc_queue<mpsc_queue_intrusive_traits<tagged_update, 64>>;
  queue_type queue;
  std::vector<std::thread> threads;
  for (std::uint32_t p = 0; p < kProducers; ++p) {
    threads.emplace_back([&, p] {
      for (std::uint64_t i = 0; i < perProducer; ++i) {
        queue_type::push_back_helper helper;
        queue._push_back_1(helper);
        ::new (queue_type::storage(helper)) tagged_update(p, i);
        queue.publish(helper);
      }
    });
  }
  tally counts(kProducers);
  consumeAll(queue, kProducers * perProducer, counts,
             [&](const tagged_update& element) { counts.see(element._producer, element._number); });
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(counts.outOfOrder, 0u);
  EXPECT_EQ(counts.total, kProducers * perProducer);
}

}  // namespace
