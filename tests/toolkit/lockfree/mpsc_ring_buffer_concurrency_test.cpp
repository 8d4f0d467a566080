#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "toolkit/lockfree/mpsc_ring_buffer.h"

namespace {

using bex::lockfree::mpsc_ring_buffer;
using bex::lockfree::mpsc_ring_buffer_constants;
using bex::lockfree::mpsc_ring_buffer_traits;

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr std::uint64_t kScale = 10;
#else
constexpr std::uint64_t kScale = 1;
#endif

struct tagged {
  std::uint32_t producer;
  std::uint64_t sequence;
};

template <typename T>
using small_ring = mpsc_ring_buffer<mpsc_ring_buffer_traits<T, mpsc_ring_buffer_constants<64>>>;

TEST(MpscRingBufferConcurrencyTest, ProducerSleepsWhileFullUntilTheConsumerMakesRoom) {
  mpsc_ring_buffer<mpsc_ring_buffer_traits<unsigned long, mpsc_ring_buffer_constants<4096>>> ring;
  ring.init(zarn::zarn_string("ring"));
  for (unsigned long value = 0; value < 4096; ++value) {
    ASSERT_EQ(ring.push(value), value);
  }
  std::atomic<bool> claimed{false};
  std::thread producer([&] {
    EXPECT_EQ(ring.push(4096ul), 4096u);
    claimed.store(true);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(claimed.load());

  decltype(ring)::process_consumer consumer(ring);
  ASSERT_NE(consumer.current(), nullptr);
  EXPECT_EQ(*consumer.current(), 0u);
  consumer.release();
  producer.join();
  EXPECT_TRUE(claimed.load());
  // The new element went into slot 0, after everything already queued.
  std::uint64_t expected = 1;
  consumer.drain([&](unsigned long value) { EXPECT_EQ(value, expected++); });
  EXPECT_EQ(expected, 4097u);
}

class MpscRingBufferStressTest : public ::testing::TestWithParam<std::uint32_t> {};

// A ring far smaller than what goes through it, so producers keep finding it full and sleeping.
TEST_P(MpscRingBufferStressTest, NothingLostOrDuplicatedAndEachProducersOrderKept) {
  const std::uint32_t producers = GetParam();
  const std::uint64_t perProducer = 20000 / kScale;
  small_ring<tagged> ring;
  ring.init(zarn::zarn_string("ring"));
  std::vector<std::thread> threads;
  for (std::uint32_t p = 0; p < producers; ++p) {
    threads.emplace_back([&, p] {
      for (std::uint64_t i = 0; i < perProducer; ++i) {
        ring.push(tagged{p, i});
      }
    });
  }
  small_ring<tagged>::process_consumer consumer(ring);
  std::vector<std::uint64_t> next(producers, 0);
  std::uint64_t received = 0;
  std::uint64_t outOfOrder = 0;
  while (received < producers * perProducer) {
    const std::uint64_t got = consumer.drain([&](const tagged& element) {
      if (element.producer >= producers || element.sequence != next[element.producer]) {
        ++outOfOrder;
        return;
      }
      ++next[element.producer];
    });
    if (got == 0) {
      std::this_thread::yield();
    }
    received += got;
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(outOfOrder, 0u);
  for (std::uint32_t p = 0; p < producers; ++p) {
    EXPECT_EQ(next[p], perProducer) << "producer " << p;
  }
  EXPECT_EQ(consumer.current(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Producers, MpscRingBufferStressTest, ::testing::Values(1u, 2u, 4u, 8u, 15u));

}  // namespace
