// The memory cache manager's life cycle: one object under concurrent init, terminate and init again, the
// shutdown report, and a facade that does nothing while no manager is ready.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "memory_cache_manager_fixture.h"
#include "toolkit/errors/errors.h"
#include "toolkit/logger/capture_sink.h"
#include "zarn/core/zarn_thread_monitor.h"

namespace memory_cache_manager_test {
namespace {

const std::vector<std::string> kNamedCaches = {
    "byte out buffer cache", "byte in buffer cache",     "byte buffer cache",   "client cache",
    "client session cache",  "client entitlement cache", "client status cache", "xpath value data buffer cache",
    "xpath value set cache", "query context cache",      "subscription cache"};

TEST(MemoryCacheManagerLifecycle, EveryOperationDoesNothingBeforeInit) {
  bex::log_capture_sink sink;
  bool called = false;
  zarn_memory_cache_manager::getStats([&called](const zarn_memory_cache_stats&) { called = true; });
  bex::worklist<zarn_memory_cache_stats> list;
  zarn_memory_cache_manager::getStats(list);
  zarn_memory_cache_manager::shutdown();
  zarn_memory_cache_manager::logAll();
  zarn_memory_cache_manager::dumpDiagnostics(zarn::zarn_string("all"));
  zarn_memory_cache_manager::reap();
  zarn_memory_cache_manager::threadTerminate();
  zarn_memory_cache_manager::threadTerminate(12345, bex::memory::owner_identity::current());
  zarn_memory_cache_manager::terminate();
  EXPECT_FALSE(called);
  EXPECT_EQ(list.size(), 0U);
  EXPECT_TRUE(sink.records().empty());
}

TEST(MemoryCacheManagerLifecycle, ConcurrentInitMakesOneObject) {
  constexpr int kThreads = 8;
  std::atomic<bool> go{false};
  std::vector<manager_impl*> seen(kThreads, nullptr);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      while (!go.load(std::memory_order_acquire)) {
      }
      zarn_memory_cache_manager::init();
      seen[i] = &impl();
    });
  }
  go.store(true, std::memory_order_release);
  for (std::thread& thread : threads) thread.join();
  for (manager_impl* object : seen) EXPECT_EQ(object, seen[0]);
  EXPECT_EQ(allStats().size(), 13U);
  zarn_memory_cache_manager::terminate();
}

TEST(MemoryCacheManagerLifecycle, TerminateTwiceIsHarmless) {
  zarn_memory_cache_manager::init();
  zarn_memory_cache_manager::terminate();
  zarn_memory_cache_manager::terminate();
  EXPECT_TRUE(allStats().empty());
}

TEST(MemoryCacheManagerLifecycle, ObjectAndMembersStartOn128ByteBoundaries) {
  zarn_memory_cache_manager::init();
  const auto aligned = [](const void* address) { return reinterpret_cast<std::uintptr_t>(address) % 128 == 0; };
  manager_impl& object = impl();
  EXPECT_TRUE(aligned(&object));
  EXPECT_TRUE(aligned(&object._byteOutBufferCache));
  EXPECT_TRUE(aligned(&object._directBufferAllocator));
  EXPECT_TRUE(aligned(&object._clientCache));
  EXPECT_TRUE(aligned(&object._sowListenerUpdateAllocator));
  zarn_memory_cache_manager::terminate();
}

// The thread keeps its thread-local pointers to the first manager's caches and allocators; the second
// manager must not hand any of them out (ASan reports the use of a freed one).
TEST(MemoryCacheManagerLifecycle, InitAfterTerminateGivesFreshCachesOnAThreadThatUsedTheOldOnes) {
  std::uint64_t granted = 0;
  zarn_memory_cache_manager::init();
  void* block = zarn_memory_cache_manager::client_cache::get(100, granted);
  zarn_memory_cache_manager::client_cache::put(block);
  block = zarn_memory_cache_manager::client_cache::get(100, granted);
  zarn_memory_cache_manager::client_cache::put(block);
  void* record = impl()._directBufferAllocator.allocate();
  impl()._directBufferAllocator.deallocate(record);
  EXPECT_EQ(statsOf(4).hitCount, 1U);
  zarn_memory_cache_manager::terminate();

  zarn_memory_cache_manager::init();
  EXPECT_EQ(impl()._clientCache.threadCache(), nullptr);
  EXPECT_EQ(impl()._directBufferAllocator.threadAllocator(), nullptr);
  const zarn_memory_cache_stats fresh = statsOf(4);
  EXPECT_EQ(fresh.getCount, 0U);
  EXPECT_EQ(fresh.byteCount, 0U);
  block = zarn_memory_cache_manager::client_cache::get(100, granted);
  zarn_memory_cache_manager::client_cache::put(block);
  record = impl()._directBufferAllocator.allocate();
  impl()._directBufferAllocator.deallocate(record);
  EXPECT_EQ(statsOf(4).getCount, 1U);
  EXPECT_EQ(statsOf(4).hitCount, 0U);
  EXPECT_EQ(statsOf(16).allocationCount, 1U);
  zarn_memory_cache_manager::threadTerminate();
  zarn_memory_cache_manager::reap();
  EXPECT_EQ(impl()._clientCache.reapCount(), 0U);
  zarn_memory_cache_manager::terminate();
}

TEST_F(MemoryCacheManagerTest, ShutdownWithNoCacheUsedWritesOnlyTheZeroAggregateOfEachNamedCache) {
  bex::log_capture_sink sink;
  zarn_memory_cache_manager::shutdown();
  EXPECT_EQ(sink.count(bex::errors::E280003), 0U);
  const std::vector<std::string> lines = sink.texts(bex::errors::E280004);
  ASSERT_EQ(lines.size(), kNamedCaches.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string head =
        "ZARN aggregate memory cache efficiency:\naggregate cache details:\n cache type              = " +
        kNamedCaches[i] + "\n hit rate                = 100%\n hit count               = 0\n";
    EXPECT_EQ(lines[i].substr(0, head.size()), head);
  }
  EXPECT_EQ(sink.records().size(), kNamedCaches.size());
}

TEST_F(MemoryCacheManagerTest, ShutdownReportsEveryCacheOfAType) {
  std::uint64_t granted = 0;
  void* block = zarn_memory_cache_manager::client_cache::get(100, granted);
  zarn_memory_cache_manager::client_cache::put(block);
  bex::log_capture_sink sink;
  zarn_memory_cache_manager::shutdown();
  const std::vector<std::string> lines = sink.texts(bex::errors::E280003);
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_NE(lines[0].find("cache type              = client cache\n"), std::string::npos);
  EXPECT_NE(lines[0].find(" get count               = 1\n"), std::string::npos);
}

// A cache carries the name its thread registered with the thread monitor, also once the thread has ended.
TEST_F(MemoryCacheManagerTest, ReportsNameTheThreadThatMadeEachCache) {
  zarn::zarn_thread_monitor::init();
  onNewThread([] {
    zarn::zarn_thread_monitor::monitored_thread record;
    zarn::zarn_thread_monitor::registerThread(zarn::zarn_string("cache user"), 5, &record);
    std::uint64_t granted = 0;
    zarn_memory_cache_manager::client_cache::put(zarn_memory_cache_manager::client_cache::get(100, granted));
    zarn::zarn_thread_monitor::deregisterThread(&record);
    zarn_memory_cache_manager::threadTerminate();
  });
  bex::log_capture_sink sink;
  zarn_memory_cache_manager::dumpDiagnostics(zarn::zarn_string("4"));
  zarn::zarn_thread_monitor::terminate();
  const std::vector<std::string> lines = sink.texts(bex::errors::E280003);
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_NE(lines[0].find("\n thread name             = cache user\n"), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace memory_cache_manager_test
