#include "toolkit/memory/allocator_stats.h"

#include <gtest/gtest.h>

#include "toolkit/logger/capture_sink.h"

namespace {

using bex::allocator_stats;

// The statistics object lives from the first `init` to the end of the process, so its whole life is
// one test in this program.
TEST(AllocatorStats, InitCreatesOneActiveObjectAndShutdownMarksItInactive) {
  bex::log_capture_sink sink;
  const zarn::zarn_string name("worker-3");
  const auto callHooks = [&name] {
    allocator_stats::registerThread(name);
    allocator_stats::deregisterThread(name);
    allocator_stats::log(10);
    allocator_stats::logAll();
    allocator_stats::sow(zarn::zarn_string("orders"), 42, allocator_stats::sow_stats{});
  };

  ASSERT_EQ(allocator_stats::instance(), nullptr);
  callHooks();
  allocator_stats::shutdown();
  EXPECT_EQ(allocator_stats::instance(), nullptr);

  allocator_stats::init();
  bex::alloc_stats_impl* impl = allocator_stats::instance();
  ASSERT_NE(impl, nullptr);
  EXPECT_TRUE(impl->isActive());
  allocator_stats::init();
  EXPECT_EQ(allocator_stats::instance(), impl);
  EXPECT_TRUE(impl->isActive());
  callHooks();

  allocator_stats::shutdown();
  EXPECT_FALSE(impl->isActive());
  allocator_stats::shutdown();
  EXPECT_FALSE(impl->isActive());
  allocator_stats::init();  // the object exists: it stays as it is
  EXPECT_EQ(allocator_stats::instance(), impl);
  EXPECT_FALSE(impl->isActive());
  callHooks();

  EXPECT_TRUE(sink.records().empty());
}

}  // namespace
