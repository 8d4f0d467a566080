// Blocks carved on many threads and released on another while ended threads' allocators are reaped:
// run under ThreadSanitizer and AddressSanitizer, these catch a release racing the freeing of its
// allocator or slab.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/toolkit/logger/logger_test_fixture.h"
#include "tests/toolkit/logger/recording_target.h"
#include "toolkit/errors/errors.h"
#include "toolkit/logger/zarn_logger.h"
#include "toolkit/memory/log_stream_allocator.h"
#include "toolkit/memory/log_stream_allocator_state.h"
#include "toolkit/util/zarn_string.h"

namespace {

using bex::log_stream_allocator;
using bex::_log_stream_allocator_detail::currentImpl;

// A block on its way to the releasing thread, with the pattern its payload starts with.
struct handed_block {
  void* block;
  std::uint64_t byteCount;
  std::uint64_t seed;
};

// Blocks handed from the producers to the one releasing thread.
class hand_over {
 public:
  void push(handed_block block) {
    {
      std::lock_guard guard(_lock);
      _blocks.push_back(block);
    }
    _ready.notify_one();
  }
  // False once `close` was called and every block was taken.
  bool pop(handed_block& block) {
    std::unique_lock guard(_lock);
    _ready.wait(guard, [this] { return !_blocks.empty() || _closed; });
    if (_blocks.empty()) return false;
    block = _blocks.front();
    _blocks.pop_front();
    return true;
  }
  void close() {
    {
      std::lock_guard guard(_lock);
      _closed = true;
    }
    _ready.notify_all();
  }

 private:
  std::mutex _lock;
  std::condition_variable _ready;
  std::deque<handed_block> _blocks;
  bool _closed = false;
};

void writePattern(void* block, std::uint64_t byteCount, std::uint64_t seed) {
  auto* bytes = static_cast<unsigned char*>(block);
  for (std::uint64_t i = 0; i < byteCount; ++i) bytes[i] = static_cast<unsigned char>(seed + i);
}

bool hasPattern(const void* block, std::uint64_t byteCount, std::uint64_t seed) {
  const auto* bytes = static_cast<const unsigned char*>(block);
  for (std::uint64_t i = 0; i < byteCount; ++i) {
    if (bytes[i] != static_cast<unsigned char>(seed + i)) return false;
  }
  return true;
}

// Repeats `step` on a thread of its own until stopped.
class repeating_thread {
 public:
  template <class Step>
  explicit repeating_thread(Step step)
      : _thread([this, step] {
          while (!_stop.load()) step();
        }) {}
  ~repeating_thread() { stop(); }
  void stop() {
    _stop = true;
    if (_thread.joinable()) _thread.join();
  }

 private:
  std::atomic<bool> _stop{false};
  std::thread _thread;
};

class LogStreamAllocatorConcurrencyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_stream_allocator::terminate();
    log_stream_allocator::init();
  }
  void TearDown() override { log_stream_allocator::terminate(); }
};

// Producers carve and grow blocks (as a record does while it is written) and hand them to one releasing
// thread; each producer ends its allocator halfway and again at its end, while a reaper reaps all along.
TEST_F(LogStreamAllocatorConcurrencyTest, EndedThreadsAllocatorsAreReapedOnlyOnceTheirBlocksAreBack) {
  constexpr int producers = 6;
  constexpr int blocksPerLife = 3000;
  hand_over handOver;
  std::atomic<int> corrupted{0};
  std::thread releaser([&] {
    handed_block handed{};
    while (handOver.pop(handed)) {
      if (!hasPattern(handed.block, handed.byteCount, handed.seed)) ++corrupted;
      log_stream_allocator::deallocate(handed.block);
    }
  });
  repeating_thread reaper([] { log_stream_allocator::reap(); });
  std::vector<std::thread> threads;
  for (int p = 0; p < producers; ++p) {
    threads.emplace_back([&, p] {
      std::mt19937_64 random(static_cast<std::uint64_t>(p));
      for (int life = 0; life < 2; ++life) {
        for (int i = 0; i < blocksPerLife; ++i) {
          const std::uint64_t seed = random();
          std::uint64_t byteCount = random() % 1500;
          if (i % 1000 == 999) byteCount = 1536 * 1024;  // now and then a mapping of its own
          void* block = log_stream_allocator::allocate(byteCount);
          writePattern(block, byteCount, seed);
          for (std::uint64_t grow = random() % 3; grow > 0; --grow) {
            const std::uint64_t grown = byteCount * 2 + 100;
            block = log_stream_allocator::reallocate(block, grown);
            if (!hasPattern(block, byteCount, seed)) ++corrupted;
            byteCount = grown;
            writePattern(block, byteCount, seed);
          }
          handOver.push({block, byteCount, seed});
        }
        log_stream_allocator::threadTerminate();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  handOver.close();
  releaser.join();
  reaper.stop();
  log_stream_allocator::reap();
  EXPECT_EQ(corrupted.load(), 0);
  EXPECT_EQ(currentImpl()->terminatedCount(), 0u);
  EXPECT_EQ(currentImpl()->activeCount(), 0u);
}

class LoggingConcurrencyTest : public bex::test::logger_fixture {};

// Many threads log records of many lengths while the logging thread writes and releases them and the
// reaper frees the allocators of threads that have ended.
TEST_F(LoggingConcurrencyTest, TheLoggingThreadReleasesWhatManyThreadsLog) {
  constexpr int loggers = 8;
  constexpr int recordsPerThread = 2000;
  bex::test::recording_target& target = addMemoryTarget({{"Level", "info"}});
  ASSERT_TRUE(bex::zarn_logger::start());
  repeating_thread reaper([] { bex::zarn_logger::reap(); });
  std::vector<std::thread> threads;
  for (int t = 0; t < loggers; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < recordsPerThread; ++i) {
        // Names up to 3000 characters: records outgrow their first 1024 bytes.
        const std::string name(static_cast<std::size_t>((i * 37 + t * 101) % 3000), char('a' + t));
        bex::zarn_logger::log(bex::errors::E240005(zarn::zarn_string(name.c_str()), static_cast<unsigned long>(i)));
      }
      bex::zarn_logger::threadTerminate();
    });
  }
  for (std::thread& thread : threads) thread.join();
  bex::zarn_logger::flush();
  reaper.stop();
  bex::zarn_logger::reap();
  std::size_t written = 0;
  for (const std::string& text : target.texts()) written += text.find("24-0005") != std::string::npos ? 1 : 0;
  EXPECT_EQ(written, std::size_t(loggers) * recordsPerThread);
  EXPECT_EQ(currentImpl()->terminatedCount(), 0u);
}

}  // namespace
