#pragma once

// Shared by the memory cache manager's tests: a manager brought up and torn down around each test, a
// look at its implementation object and its statistics records, and threads that run one piece of work.

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

#include "toolkit/util/base/worklist.h"
#include "zarn/memory/_zarn_memory_cache_manager.h"
#include "zarn/memory/typed_caches.h"
#include "zarn/memory/zarn_memory_cache_manager.h"
#include "zarn/memory/zarn_memory_cache_stats.h"

namespace memory_cache_manager_test {

using zarn::zarn_memory_cache_manager;
using zarn::zarn_memory_cache_stats;
using manager_impl = zarn::_zarn_memory_cache_manager_detail::_zarn_memory_cache_manager;

// The live implementation object; only between init and terminate.
inline manager_impl& impl() { return *zarn::_zarn_memory_cache_manager_detail::g_pMemoryCacheManager; }

// Every test starts with a fresh manager and leaves none behind.
class MemoryCacheManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { zarn_memory_cache_manager::init(); }
  void TearDown() override { zarn_memory_cache_manager::terminate(); }
};

// Runs `work` on a thread of its own and waits for the thread to end.
template <typename Work>
void onNewThread(Work&& work) {
  std::thread thread(std::forward<Work>(work));
  thread.join();
}

// The thirteen records of one statistics pass, in the order handed out.
inline std::vector<zarn_memory_cache_stats> allStats() {
  std::vector<zarn_memory_cache_stats> records;
  zarn_memory_cache_manager::getStats([&records](const zarn_memory_cache_stats& record) { records.push_back(record); });
  return records;
}

// The record of one type number; fails the test when there is none.
inline zarn_memory_cache_stats statsOf(std::uint64_t type) {
  for (const zarn_memory_cache_stats& record : allStats()) {
    if (record.type == type) return record;
  }
  ADD_FAILURE() << "no statistics record of type " << type;
  return {};
}

}  // namespace memory_cache_manager_test
