// The statistics records handed to the statistics component and the efficiency reports on request.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "memory_cache_manager_fixture.h"
#include "toolkit/errors/errors.h"
#include "toolkit/logger/capture_sink.h"

namespace memory_cache_manager_test {
namespace {

using M = zarn_memory_cache_manager;

struct expected_record {
  std::uint64_t type;
  const char* name;
  double idleEfficiency;
};

const expected_record kRecords[] = {
    {1, "byte out buffer cache", 0.0},          {2, "byte in buffer cache", 0.0},   {4, "client cache", 0.0},
    {5, "client entitlement cache", 0.0},       {7, "sow update cache", 1.0},       {8, "client status cache", 0.0},
    {10, "xpath value data buffer cache", 0.0}, {11, "xpath value set cache", 0.0}, {12, "subscription cache", 0.0},
    {13, "query context cache", 0.0},           {14, "client session cache", 0.0},  {15, "byte buffer cache", 0.0},
    {16, "direct buffer cache", 1.0},
};

TEST_F(MemoryCacheManagerTest, AnIdleManagerHandsOutThirteenZeroRecordsInTypeOrder) {
  const std::vector<zarn_memory_cache_stats> records = allStats();
  ASSERT_EQ(records.size(), std::size(kRecords));
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(kRecords[i].name);
    EXPECT_EQ(records[i].type, kRecords[i].type);
    EXPECT_EQ(std::string(records[i].name.c_str()), kRecords[i].name);
    EXPECT_EQ(records[i].efficiency, kRecords[i].idleEfficiency);
    EXPECT_EQ(records[i].byteCount, 0U);
    EXPECT_EQ(records[i].allocationCount, 0U);
    EXPECT_EQ(records[i].evictionCount, 0U);
    EXPECT_EQ(records[i].hitCount, 0U);
    EXPECT_EQ(records[i].getCount, 0U);
    EXPECT_EQ(records[i].cachedCount, 0U);
    EXPECT_EQ(records[i].overflowMappedByteCount, 0U);
  }
}

TEST_F(MemoryCacheManagerTest, FourGetsWithThreeHitsGiveThreeQuartersEfficiency) {
  std::uint64_t granted = 0;
  void* block = M::client_cache::get(100, granted);
  for (int i = 0; i < 3; ++i) {
    M::client_cache::put(block);
    block = M::client_cache::get(100, granted);
  }
  M::client_cache::put(block);
  const zarn_memory_cache_stats record = statsOf(4);
  EXPECT_EQ(record.getCount, 4U);
  EXPECT_EQ(record.hitCount, 3U);
  EXPECT_EQ(record.efficiency, 0.75);
  EXPECT_EQ(record.allocationCount, 1U);
  EXPECT_EQ(record.cachedCount, 1U);
  EXPECT_EQ(record.byteCount, 512U);
}

TEST_F(MemoryCacheManagerTest, SlabRecordsCountBlocksAndBytesInUse) {
  void* first = impl()._directBufferAllocator.allocate();
  void* second = impl()._directBufferAllocator.allocate();
  impl()._directBufferAllocator.deallocate(first);
  const zarn_memory_cache_stats record = statsOf(16);
  EXPECT_EQ(record.allocationCount, 2U);
  EXPECT_EQ(record.getCount, 2U);
  EXPECT_EQ(record.hitCount, 2U);
  EXPECT_EQ(record.evictionCount, 1U);
  EXPECT_EQ(record.cachedCount, 1U);
  EXPECT_EQ(record.byteCount, 128U);
  EXPECT_EQ(record.overflowMappedByteCount, 1048576U);
  EXPECT_EQ(record.efficiency, 128.0 / 1048576.0);
  impl()._directBufferAllocator.deallocate(second);
}

TEST_F(MemoryCacheManagerTest, TheListFormAppendsToWhatTheListHolds) {
  bex::worklist<zarn_memory_cache_stats> list;
  M::getStats(list);
  M::getStats(list);
  ASSERT_EQ(list.size(), 26U);
  EXPECT_EQ(list[0].type, 1U);
  EXPECT_EQ(list[12].type, 16U);
  EXPECT_EQ(list[13].type, 1U);
  EXPECT_EQ(std::string(list[25].name.c_str()), "direct buffer cache");
}

// Leaves one served get in the client cache and one in the subscription cache.
void serveOneClientAndOneSubscriptionGet() {
  std::uint64_t granted = 0;
  M::client_cache::put(M::client_cache::get(100, granted));
  M::subscription_cache::put(M::subscription_cache::get(100, granted));
}

TEST_F(MemoryCacheManagerTest, DiagnosticsForAllReportEveryCacheTypeThatServedAGet) {
  serveOneClientAndOneSubscriptionGet();
  bex::log_capture_sink sink;
  M::dumpDiagnostics(zarn::zarn_string("all"));
  const std::vector<std::string> summaries = sink.texts(bex::errors::E280005);
  ASSERT_EQ(summaries.size(), 2U);
  EXPECT_EQ(summaries[0].find("ZARN memory cache stats requested:\ncache details:\n cache type   = client cache\n"),
            0U);
  EXPECT_EQ(
      summaries[1].find("ZARN memory cache stats requested:\ncache details:\n cache type   = subscription cache\n"),
      0U);
  EXPECT_EQ(sink.count(bex::errors::E280004), 2U);
  EXPECT_EQ(sink.count(bex::errors::E280003), 2U);

  sink.clear();
  M::logAll();
  EXPECT_EQ(sink.count(bex::errors::E280005), 2U);
}

TEST_F(MemoryCacheManagerTest, DiagnosticsForOneTypeNumber) {
  serveOneClientAndOneSubscriptionGet();
  struct case_row {
    const char* what;
    std::size_t summaries;
    const char* cacheType;
  };
  const case_row cases[] = {
      {"4", 1, "client cache"}, {" 12 ", 1, "subscription cache"},
      {"7", 0, nullptr},  // slab allocators have no report
      {"16", 0, nullptr},       {"x", 0, nullptr},
      {"0", 0, nullptr},  // the message cache's number
      {"-4", 0, nullptr},       {"", 0, nullptr},
      {"All", 0, nullptr},      {"5", 0, nullptr},  // a named cache that served no get
  };
  for (const case_row& c : cases) {
    SCOPED_TRACE(c.what);
    bex::log_capture_sink sink;
    M::dumpDiagnostics(zarn::zarn_string(c.what));
    const std::vector<std::string> summaries = sink.texts(bex::errors::E280005);
    ASSERT_EQ(summaries.size(), c.summaries);
    if (c.cacheType != nullptr) {
      EXPECT_NE(summaries[0].find(std::string("cache type   = ") + c.cacheType + "\n"), std::string::npos);
    }
    EXPECT_EQ(sink.records().size(), c.summaries * 3);
  }
}

}  // namespace
}  // namespace memory_cache_manager_test
