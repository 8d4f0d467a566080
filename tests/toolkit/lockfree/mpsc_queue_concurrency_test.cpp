#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <new>
#include <thread>
#include <type_traits>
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

// Producers push tracked elements into a queue with blocks of S slots while `consume(queue, running)`
// runs here, `running` counting the producers still pushing. Once the queue is destroyed, every element
// must have been released exactly once.
template <std::uint64_t S, typename Consume>
void expectEachElementReleasedOnce(std::uint32_t producers, std::uint64_t perProducer, Consume consume) {
  tracked_element::reset(producers * perProducer);
  {
    mpsc_queue<mpsc_queue_traits<tracked_element, S>> queue;
    std::atomic<std::uint32_t> running{producers};
    std::vector<std::thread> threads;
    for (std::uint32_t p = 0; p < producers; ++p) {
      threads.emplace_back([&, p] {
        for (std::uint64_t i = 0; i < perProducer; ++i) {
          queue.push_back_with_args(tracked_element(p * perProducer + i));
        }
        running.fetch_sub(1);
      });
    }
    consume(queue, running);
    for (std::thread& thread : threads) {
      thread.join();
    }
  }
  EXPECT_TRUE(tracked_element::allReleased());
  EXPECT_FALSE(tracked_element::overReleased());
}

// The consumer clears while producers keep opening blocks and taking the spare: every element is
// released exactly once, by a batch, a clear or the destructor, and no freed block is touched.
TEST(MpscQueueConcurrencyTest, ClearRacingProducersReleasesEveryElementOnce) {
  expectEachElementReleasedOnce<4>(6, 20000 / kScale, [](auto& queue, const std::atomic<std::uint32_t>& running) {
    std::uint64_t rounds = 0;
    while (running.load() != 0) {
      if (++rounds % 3 == 0) {
        queue.clear();
        continue;
      }
      typename std::remove_reference_t<decltype(queue)>::processing_transaction batch(queue);
      while (batch.valid()) {
        batch.advance();
      }
    }
  });
}

// Several threads clear at once while producers open blocks: the clear that loses the race touches
// nothing, so none walks blocks the winner is freeing, and every element is released exactly once.
TEST(MpscQueueConcurrencyTest, RacingClearsReleaseEveryElementOnce) {
  expectEachElementReleasedOnce<2>(4, 50000 / kScale, [](auto& queue, const std::atomic<std::uint32_t>& running) {
    std::vector<std::thread> clearers;
    for (int c = 0; c < 3; ++c) {
      clearers.emplace_back([&] {
        while (running.load() != 0) {
          queue.clear();
        }
      });
    }
    for (std::thread& clearer : clearers) {
      clearer.join();
    }
  });
}

// Stops the first thread to check a slot after `arm`, until `resume`.
class slot_check_pause {
 public:
  static void arm() { s_state = kArmed; }
  static void awaitPaused() {
    while (s_state.load() != kPaused) {
      std::this_thread::yield();
    }
  }
  static void resume() { s_state = kResumed; }
  static void pauseFirstCaller() {
    int armed = kArmed;
    if (s_state.compare_exchange_strong(armed, kPaused)) {
      while (s_state.load() != kResumed) {
        std::this_thread::yield();
      }
    }
  }

 private:
  enum { kIdle, kArmed, kPaused, kResumed };
  static inline std::atomic<int> s_state{kIdle};
};

// The usual traits with mapped blocks, whose check of a slot can stop a thread in mid-walk.
struct pausing_traits
    : bex::lockfree::_mpsc_queue_detail::traits_base<pausing_traits, tracked_element, 8192,
                                                     bex::lockfree::mpsc_queue_value_traits<tracked_element>> {
  using usual = mpsc_queue_traits<tracked_element, 8192>;
  using slot_type = usual::slot_type;

  static void* storage(slot_type& slot) noexcept { return usual::storage(slot); }
  static tracked_element* element(slot_type& slot) noexcept { return usual::element(slot); }
  static void publish(slot_type& slot, std::uint64_t sequence) noexcept { usual::publish(slot, sequence); }
  static bool isPublished(slot_type& slot, std::uint64_t sequence) noexcept {
    slot_check_pause::pauseFirstCaller();
    return usual::isPublished(slot, sequence);
  }
};

// A clear that starts while another is counting the published slots does nothing; the first one then
// finishes and releases everything. Were the second to run, it would unmap the blocks under the first.
TEST(MpscQueueConcurrencyTest, ClearStartedDuringAnotherClearLeavesItToFinish) {
  constexpr std::uint64_t kElements = 2 * pausing_traits::slot_count + 1;  // three blocks
  static_assert(bex::lockfree::mpsc_queue_memory::isMapped(pausing_traits::slabByteCount()));
  tracked_element::reset(kElements);
  {
    mpsc_queue<pausing_traits> queue;
    for (std::uint64_t id = 0; id < kElements; ++id) {
      queue.push_back_with_args(tracked_element(id));
    }
    slot_check_pause::arm();
    std::thread first([&] { queue.clear(); });
    slot_check_pause::awaitPaused();
    queue.clear();
    slot_check_pause::resume();
    first.join();
    EXPECT_EQ(queue.consumedCount(), kElements);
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
