#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "zarn/config/regex_topic_table.h"

namespace {

using zarn::zarn_string;
using zarn::zarn_config::regex_topic_table;

// Run-time conflated topics enter their patterns while other threads look patterns up.
TEST(RegexTopicTableConcurrencyTest, ThreadsAddAndFindWhileEveryFirstEntryStays) {
  regex_topic_table table;
  constexpr int kThreads = 4;
  constexpr int kTopics = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&table, t] {
      for (int i = 0; i < kTopics; ++i) {
        const zarn_string topic(std::to_string(i).c_str());
        table.add(topic, "json", zarn_string(std::to_string(t).c_str()));
        zarn_string pattern;
        EXPECT_TRUE(table.find(topic, "json", pattern));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  zarn_string pattern;
  EXPECT_TRUE(table.find("0", "json", pattern));
  EXPECT_FALSE(table.find("0", "fix", pattern));
  EXPECT_FALSE(table.find(zarn_string(std::to_string(kTopics).c_str()), "json", pattern));
}

}  // namespace
