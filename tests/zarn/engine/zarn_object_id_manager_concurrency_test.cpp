#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

#include "zarn/engine/zarn_object_id_manager.h"

namespace {

using zarn::zarn_object_id_manager;

class ObjectIdManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { zarn_object_id_manager::init(); }
  void TearDown() override { zarn_object_id_manager::terminate(); }
};

TEST_F(ObjectIdManagerTest, IdsStartAtOneOrTheInitialIdAndIncrease) {
  EXPECT_EQ(zarn_object_id_manager::getNext(), 1u);
  EXPECT_EQ(zarn_object_id_manager::getNext(), 2u);
  zarn_object_id_manager::setInitialObjectId(42);
  EXPECT_EQ(zarn_object_id_manager::getNext(), 42u);
  EXPECT_EQ(zarn_object_id_manager::getNext(), 43u);
  zarn_object_id_manager::init();
  EXPECT_EQ(zarn_object_id_manager::getNext(), 44u) << "a second init keeps the counter";
}

TEST_F(ObjectIdManagerTest, ACounterCreatedAgainAfterTerminateStartsAtOne) {
  zarn_object_id_manager::getNext();
  zarn_object_id_manager::terminate();
  zarn_object_id_manager::init();
  EXPECT_EQ(zarn_object_id_manager::getNext(), 1u);
}

TEST_F(ObjectIdManagerTest, ConcurrentCallersGetDistinctIdsWithoutGaps) {
  constexpr std::size_t threadCount = 8;
  constexpr std::size_t perThread = 20000;
  std::vector<std::vector<std::uint64_t>> taken(threadCount);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < threadCount; ++t) {
    threads.emplace_back([&taken, t] {
      taken[t].reserve(perThread);
      for (std::size_t i = 0; i < perThread; ++i) taken[t].push_back(zarn_object_id_manager::getNext());
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::vector<std::uint64_t> all;
  for (const auto& ids : taken) {
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end())) << "one thread's ids increase";
    all.insert(all.end(), ids.begin(), ids.end());
  }
  std::sort(all.begin(), all.end());
  for (std::size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i], i + 1);
}

}  // namespace
