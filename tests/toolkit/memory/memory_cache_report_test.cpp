#include "toolkit/memory/memory_cache_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/toolkit/memory/per_thread_memory_cache_manager_fixture.h"
#include "toolkit/errors/errors.h"
#include "toolkit/logger/capture_sink.h"
#include "toolkit/memory/mpsc_memory_cache_thread_name.h"

namespace {

using cache_manager_test::manager_probe;
using cache_manager_test::onNewThread;

using cache_type = bex::memory::mpsc_memory_cache<cache_manager_test::small_traits<struct report_test_tag>>;
using probe = manager_probe<cache_type>;

zarn::zarn_string workerName() { return zarn::zarn_string("worker"); }

// The counters a test gives a cache, in place of real traffic.
struct counters {
  std::uint64_t allocations = 0;
  std::uint64_t evictions = 0;
  std::uint64_t gets = 0;
  std::uint64_t puts = 0;
  std::uint64_t hits = 0;
  std::uint64_t bytes = 0;
};

void setCounters(cache_type* cache, const counters& c) {
  cache->_allocationCount.store(c.allocations);
  cache->_evictionCount.store(c.evictions);
  cache->_getCount.store(c.gets);
  cache->_putCount.store(c.puts);
  cache->_hitCount.store(c.hits);
  cache->_byteCount.store(c.bytes);
}

// Each test gets a manager named "test cache", a capture of what is logged, and caches that belong to a
// thread named "worker" (which has ended, leaving its cache registered).
class MemoryCacheReportTest : public ::testing::Test {
 protected:
  MemoryCacheReportTest() : _previousNameSource(bex::memory::cache_thread_name::install(&workerName)) {
    manager.setName(zarn::zarn_string("test cache"));
  }
  ~MemoryCacheReportTest() override { bex::memory::cache_thread_name::install(_previousNameSource); }

  cache_type* workerCache(const counters& c) {
    cache_type* cache = onNewThread([&] { return manager.getCache(); });
    setCounters(cache, c);
    return cache;
  }

  std::vector<std::string> lines(const bex::error_id& id) const { return sink.texts(id); }

  bex::memory::cache_thread_name::source_function _previousNameSource;
  bex::log_capture_sink sink;
  probe manager;
};

const char* const kWorkerLine =
    "ZARN memory cache efficiency:\ncache details:\n"
    " cache type              = test cache\n"
    " thread name             = worker\n"
    " hit rate                = 75%\n"
    " hit count               = 3\n"
    " get count               = 4\n"
    " put count               = 4\n"
    " active count            = 0\n"
    " eviction count          = 1\n"
    " cached count            = 1\n"
    " byte count              = 1KB\n"
    " overflow get count      = 0\n"
    " overflow put count      = 0\n"
    " overflow get byte count = 0B\n"
    " overflow put byte count = 0B\n"
    " overflow byte count     = 0B\n";

const char* const kWorkerAggregateLine =
    "ZARN aggregate memory cache efficiency:\naggregate cache details:\n"
    " cache type              = test cache\n"
    " hit rate                = 75%\n"
    " hit count               = 3\n"
    " get count               = 4\n"
    " put count               = 4\n"
    " active count            = 0\n"
    " eviction count          = 1\n"
    " cached count            = 1\n"
    " byte count              = 1KB\n"
    " overflow get count      = 0\n"
    " overflow put count      = 0\n"
    " overflow get byte count = 0B\n"
    " overflow put byte count = 0B\n"
    " overflow byte count     = 0B\n";

const char* const kZeroAggregateLine =
    "ZARN aggregate memory cache efficiency:\naggregate cache details:\n"
    " cache type              = test cache\n"
    " hit rate                = 100%\n"
    " hit count               = 0\n"
    " get count               = 0\n"
    " put count               = 0\n"
    " active count            = 0\n"
    " eviction count          = 0\n"
    " cached count            = 0\n"
    " byte count              = 0\n"
    " overflow get count      = 0\n"
    " overflow put count      = 0\n"
    " overflow get byte count = 0\n"
    " overflow put byte count = 0\n"
    " overflow byte count     = 0\n";

const counters kWorker{.allocations = 2, .evictions = 1, .gets = 4, .puts = 4, .hits = 3, .bytes = 1536};

TEST_F(MemoryCacheReportTest, ShutdownReportWritesEachCacheAndTheAggregate) {
  workerCache(kWorker);
  manager.logStats(manager.name());
  EXPECT_EQ(lines(bex::errors::E280003), std::vector<std::string>{kWorkerLine});
  EXPECT_EQ(lines(bex::errors::E280004), std::vector<std::string>{kWorkerAggregateLine});
  EXPECT_EQ(sink.count(bex::errors::E280005), 0u);
}

TEST_F(MemoryCacheReportTest, ACacheWithoutGetsGetsTheZeroLine) {
  workerCache(counters{.allocations = 1, .bytes = 256});
  manager.logStats(manager.name());
  EXPECT_EQ(lines(bex::errors::E280003), std::vector<std::string>{"ZARN memory cache efficiency:\ncache details:\n"
                                                                  " cache type              = test cache\n"
                                                                  " thread name             = worker\n"
                                                                  " hit rate                = 100%\n"
                                                                  " hit count               = 0\n"
                                                                  " get count               = 0\n"
                                                                  " put count               = 0\n"
                                                                  " active count            = 0\n"
                                                                  " eviction count          = 0\n"
                                                                  " cached count            = 0\n"
                                                                  " byte count              = 0\n"
                                                                  " overflow get count      = 0\n"
                                                                  " overflow put count      = 0\n"
                                                                  " overflow get byte count = 0\n"
                                                                  " overflow put byte count = 0\n"
                                                                  " overflow byte count     = 0\n"});
  EXPECT_EQ(lines(bex::errors::E280004), std::vector<std::string>{kZeroAggregateLine});

  // On request, a type whose caches served no get writes nothing; nor does an unnamed shutdown report.
  sink.clear();
  manager.logStats();
  EXPECT_TRUE(sink.records().empty());
}

TEST_F(MemoryCacheReportTest, HitRateIsHitsPerHundredGetsAsADouble) {
  const struct {
    std::uint64_t gets;
    std::uint64_t hits;
    const char* rate;
  } cases[] = {{4, 3, "75"}, {4, 4, "100"}, {4, 0, "0.0"}, {8, 1, "12.5"}};
  cache_type* cache = workerCache({});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    setCounters(cache, {.gets = c.gets, .puts = c.gets, .hits = c.hits});
    sink.clear();
    manager.logStats(manager.name());
    const std::string expected = std::string(" hit rate                = ") + c.rate + "%\n";
    ASSERT_EQ(lines(bex::errors::E280003).size(), 1u);
    EXPECT_NE(lines(bex::errors::E280003)[0].find(expected), std::string::npos) << lines(bex::errors::E280003)[0];
    EXPECT_NE(lines(bex::errors::E280004)[0].find(expected), std::string::npos);
  }
}

TEST_F(MemoryCacheReportTest, AnEmptyManagerWritesOnlyTheZeroAggregate) {
  manager.logStats(manager.name());
  EXPECT_EQ(sink.count(bex::errors::E280003), 0u);
  EXPECT_EQ(lines(bex::errors::E280004), std::vector<std::string>{kZeroAggregateLine});

  sink.clear();
  manager.logStats();
  manager.logStats(zarn::zarn_string());
  EXPECT_TRUE(sink.records().empty());
}

TEST_F(MemoryCacheReportTest, RequestedReportSummarisesThenListsCachesByByteCount) {
  for (std::uint64_t bytes : {10, 30, 20}) {
    workerCache({.gets = 1, .hits = 1, .bytes = bytes});
  }
  workerCache({.bytes = 5});  // no get: counted in the totals, no line of its own

  manager.logStats();
  EXPECT_EQ(lines(bex::errors::E280005), std::vector<std::string>{"ZARN memory cache stats requested:\ncache details:\n"
                                                                  " cache type   = test cache\n"
                                                                  " thread count = 3\n"
                                                                  " byte count   = 65B\n"});
  ASSERT_EQ(lines(bex::errors::E280004).size(), 1u);
  EXPECT_NE(lines(bex::errors::E280004)[0].find(" get count               = 3\n"), std::string::npos);
  std::vector<std::string> byteCounts;
  const std::string label = " byte count              = ";
  for (const std::string& line : lines(bex::errors::E280003)) {
    const std::size_t start = line.find(label) + label.size();
    byteCounts.push_back(line.substr(start, line.find('\n', start) - start));
  }
  EXPECT_EQ(byteCounts, (std::vector<std::string>{"30B", "20B", "10B"}));

  // The records come out in order: summary, aggregate, then the caches.
  const std::vector<bex::captured_log_record> records = sink.records();
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[0].id, bex::errors::E280005.id());
  EXPECT_EQ(records[1].id, bex::errors::E280004.id());
}

TEST_F(MemoryCacheReportTest, RequestedReportAddsEveryCacheIntoTheCallersTotals) {
  workerCache({.allocations = 3, .evictions = 1, .gets = 2, .puts = 1, .hits = 1, .bytes = 10});
  workerCache({.allocations = 1, .bytes = 5});
  probe::stats totals;
  totals.name = zarn::zarn_string("caller's");
  totals.getCount = 100;
  // Under the read lock, as the diagnostics dump calls it.
  manager.cachesLock().lock_read();
  manager._logStats(totals);
  manager.cachesLock().unlock_read();
  EXPECT_EQ(totals.name, zarn::zarn_string("caller's"));
  EXPECT_EQ(totals.getCount, 102u);
  EXPECT_EQ(totals.putCount, 1u);
  EXPECT_EQ(totals.hitCount, 1u);
  EXPECT_EQ(totals.allocationCount, 4u);
  EXPECT_EQ(totals.evictionCount, 1u);
  EXPECT_EQ(totals.byteCount, 15u);
}

TEST_F(MemoryCacheReportTest, ReapedCachesCountOnlyInTheShutdownAggregate) {
  cache_type* reaped = manager.getCache();
  setCounters(reaped, {.gets = 4, .puts = 4, .hits = 3});
  manager.threadTerminate();
  manager.reap();
  ASSERT_EQ(manager.reapCount(), 0u);

  manager.logStats();
  EXPECT_TRUE(sink.records().empty());

  manager.logStats(manager.name());
  EXPECT_EQ(sink.count(bex::errors::E280003), 0u);
  ASSERT_EQ(lines(bex::errors::E280004).size(), 1u);
  const std::string aggregate = lines(bex::errors::E280004)[0];
  EXPECT_NE(aggregate.find(" hit rate                = 75%\n"), std::string::npos) << aggregate;
  EXPECT_NE(aggregate.find(" get count               = 4\n"), std::string::npos);
  EXPECT_NE(aggregate.find(" byte count              = 0B\n"), std::string::npos);
}

TEST_F(MemoryCacheReportTest, ADeactivatedCacheIsReportedUntilReaped) {
  cache_type* ended = onNewThread([&] {
    cache_type* cache = manager.getCache();
    manager.threadTerminate();
    return cache;
  });
  setCounters(ended, kWorker);
  manager.logStats(manager.name());
  EXPECT_EQ(lines(bex::errors::E280003), std::vector<std::string>{kWorkerLine});
}

}  // namespace
