#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/util/directory.h"

namespace {

// Eight threads make overlapping trees at once: each loses some mkdir races (EEXIST), and every call
// still succeeds and leaves every level in place.
TEST(DirectoryConcurrency, OverlappingHierarchiesAllSucceed) {
  std::string root = (std::filesystem::temp_directory_path() / "zarn_hierarchy_XXXXXX").string();
  ASSERT_NE(::mkdtemp(root.data()), nullptr);

  constexpr int kThreads = 8;
  constexpr int kRounds = 50;
  std::atomic<int> failures{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      for (int round = 0; round < kRounds; ++round) {
        const std::string shared = root + "/r" + std::to_string(round) + "/common/deeper";
        const std::string own = shared + "/t" + std::to_string(t % 4) + "/leaf";
        int error = 0;
        if (!bex::directory::createHierarchy(zarn::zarn_string(own.c_str()), error)) failures.fetch_add(1);
        if (!bex::directory::createHierarchy(zarn::zarn_string((shared + "/").c_str()), error)) failures.fetch_add(1);
      }
    });
  }
  go.store(true);
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(failures.load(), 0);
  for (int round = 0; round < kRounds; ++round) {
    for (int t = 0; t < 4; ++t) {
      const std::string leaf = root + "/r" + std::to_string(round) + "/common/deeper/t" + std::to_string(t) + "/leaf";
      EXPECT_TRUE(std::filesystem::is_directory(leaf)) << leaf;
    }
  }
  std::filesystem::remove_all(root);
}

}  // namespace
