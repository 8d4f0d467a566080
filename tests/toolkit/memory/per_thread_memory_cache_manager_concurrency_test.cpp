#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/toolkit/memory/per_thread_memory_cache_manager_fixture.h"
#include "toolkit/errors/errors.h"
#include "toolkit/logger/capture_sink.h"
#include "toolkit/memory/per_thread_memory_cache_manager.h"

namespace {

using bex::memory::header_type;
using cache_manager_test::manager_probe;
using cache_manager_test::takeBlock;

using cache_type = bex::memory::mpsc_memory_cache<cache_manager_test::small_traits<struct concurrency_test_tag>>;
using manager_type = bex::memory::per_thread_memory_cache_manager<cache_type>;
using probe = manager_probe<cache_type>;

// Thread ids that are never reused, so that ending a thread by id can never reach a later thread's cache.
std::atomic<pid_t> g_lastThreadId{1000000};
pid_t uniqueThreadId() {
  static thread_local const pid_t id = g_lastThreadId.fetch_add(1) + 1;
  return id;
}

// A thread that ended without its own thread end, as reported from another thread.
struct ended_thread {
  pid_t id;
  bex::memory::owner_identity::identity owner;
};

// Blocks on their way from the thread that took them to the thread that gives them back.
class hand_off {
 public:
  void push(header_type* block) {
    std::lock_guard guard(_lock);
    _blocks.push_back(block);
  }
  header_type* pop() {
    std::lock_guard guard(_lock);
    if (_blocks.empty()) {
      return nullptr;
    }
    header_type* block = _blocks.front();
    _blocks.pop_front();
    return block;
  }

 private:
  std::mutex _lock;
  std::deque<header_type*> _blocks;
};

// Short-lived threads take blocks, give some back themselves and hand the rest to a returning thread, then
// end (by their own thread end, by id from another thread, or with a private cache given up), while one
// thread reaps and two read statistics and write reports. Every cache must be reaped in the end, with every
// get matched by a put, and no cache freed while a return or a report still touches it.
TEST(PerThreadMemoryCacheManagerConcurrencyTest, ThreadsComeAndGoWhileOthersReapAndReport) {
  manager_type::setThreadIdSource(&uniqueThreadId);
  bex::log_capture_sink sink;
  probe manager;
  manager.setName(zarn::zarn_string("stress cache"));
  hand_off blocks;
  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> gets{0};
  std::mutex endedLock;
  std::vector<ended_thread> endedByOthers;

  auto worker = [&](int round) {
    cache_type* cache = manager.getCache();
    for (std::uint64_t size : {100, 1000, 3000, 100, 200, 5000}) {
      header_type* block = takeBlock(cache, size);
      gets.fetch_add(1);
      if ((size / 100 + round) % 2 == 0) {
        cache_type::put(block);
      } else {
        blocks.push(block);
      }
    }
    if (round % 5 == 0) {
      cache_type* privateCache = manager.createPrivateCache();
      for (int i = 0; i < 3; ++i) {
        std::uint64_t granted = 0;
        blocks.push(header_type::headerOf(privateCache->_getOverflow(100 + i * 500, granted)));
        gets.fetch_add(1);
      }
      manager.destroyPrivateCache(privateCache);
    }
    if (round % 3 == 0) {
      std::lock_guard guard(endedLock);
      endedByOthers.push_back({cache->_threadId, bex::memory::owner_identity::current()});
    } else {
      manager.threadTerminate();
    }
  };

  std::vector<std::thread> helpers;
  helpers.emplace_back([&] {  // returns handed-off blocks
    while (!stop.load()) {
      if (header_type* block = blocks.pop()) {
        cache_type::put(block);
      } else {
        std::this_thread::yield();
      }
    }
  });
  helpers.emplace_back([&] {  // ends threads by id and reaps
    while (!stop.load()) {
      std::vector<ended_thread> ended;
      {
        std::lock_guard guard(endedLock);
        ended.swap(endedByOthers);
      }
      for (const ended_thread& thread : ended) {
        manager.threadTerminate(thread.id, thread.owner);
      }
      manager.reap();
    }
  });
  for (int reader = 0; reader < 2; ++reader) {
    helpers.emplace_back([&, reader] {  // statistics and reports
      while (!stop.load()) {
        manager.forEachCache([](const cache_type& cache) {
          bex::memory::cache_stats snapshot;
          cache.getStats(snapshot);
        });
        manager.logStats();
        if (reader == 0) {
          manager.logStats(manager.name());
          sink.clear();
        }
      }
    });
  }

  constexpr int kDrivers = 4;
  constexpr int kRounds = 150;
  std::vector<std::thread> drivers;
  for (int d = 0; d < kDrivers; ++d) {
    drivers.emplace_back([&, d] {
      for (int round = d; round < kRounds * kDrivers; round += kDrivers) {
        std::thread(worker, round).join();
      }
    });
  }
  for (std::thread& driver : drivers) {
    driver.join();
  }
  stop.store(true);
  for (std::thread& helper : helpers) {
    helper.join();
  }

  while (header_type* block = blocks.pop()) {
    cache_type::put(block);
  }
  for (const ended_thread& thread : endedByOthers) {
    manager.threadTerminate(thread.id, thread.owner);
  }
  manager.reap();
  EXPECT_EQ(manager.reapCount(), 0u);
  EXPECT_EQ(manager.cacheCount(), 0u);
  EXPECT_EQ(manager.threadEntryCount(), 0u);
  EXPECT_EQ(manager.reapedStats().getCount, gets.load());
  EXPECT_EQ(manager.reapedStats().putCount, gets.load());
  manager_type::setThreadIdSource(nullptr);
}

// Two reports on request at once each write what they would have written alone.
TEST(PerThreadMemoryCacheManagerConcurrencyTest, ConcurrentRequestedReportsStayApart) {
  bex::log_capture_sink sink;
  probe manager;
  manager.setName(zarn::zarn_string("report cache"));
  constexpr int kCaches = 40;
  for (int i = 0; i < kCaches; ++i) {
    cache_type* cache = manager.createPrivateCache();
    cache->_getCount.store(1);
    cache->_putCount.store(1);
    cache->_byteCount.store(100 + i);
  }

  constexpr int kReports = 50;
  std::vector<std::thread> reporters;
  for (int r = 0; r < 4; ++r) {
    reporters.emplace_back([&] {
      for (int i = 0; i < kReports; ++i) {
        manager.logStats();
      }
    });
  }
  for (std::thread& reporter : reporters) {
    reporter.join();
  }
  EXPECT_EQ(sink.count(bex::errors::E280005), 4u * kReports);
  EXPECT_EQ(sink.count(bex::errors::E280003), 4u * kReports * kCaches);
  // Every cache line names one of the caches' byte counts; a report buffer shared by two reports at
  // once would repeat or lose entries.
  std::vector<int> seen(kCaches, 0);
  for (const std::string& line : sink.texts(bex::errors::E280003)) {
    const std::string label = " byte count              = ";
    const std::size_t start = line.find(label) + label.size();
    const int bytes = std::stoi(line.substr(start));
    ASSERT_GE(bytes, 100);
    ASSERT_LT(bytes, 100 + kCaches);
    ++seen[bytes - 100];
  }
  for (int count : seen) {
    EXPECT_EQ(count, 4 * kReports);
  }
}

}  // namespace
