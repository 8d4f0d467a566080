#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/util/intrusive_pointer.h"
#include "toolkit/util/regex.h"

namespace {

// Eight threads share one compiled pattern: each keeps its own scratch, and every answer is right.
TEST(RegexConcurrency, ThreadsMatchOneSharedPattern) {
  bex::intrusive_pointer<bex::regex> shared(new bex::regex);
  const std::string pattern = "^orders/([a-z]+)/(\\d+)/fills$";
  ASSERT_TRUE(shared->_init(pattern.data(), pattern.size()));

  constexpr int kThreads = 8;
  constexpr int kRounds = 2000;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &wrong, pattern = shared] {
      const std::string hit = "orders/desk" + std::string(1, char('a' + t)) + "/" + std::to_string(t * 7) + "/fills";
      const std::string wrongSuffix = "orders/desk/1/quotes";
      const std::string wrongMiddle = "orders/DESK/1/fills";
      for (int i = 0; i < kRounds; ++i) {
        bex::regex_ovector_data ovector;
        const int result = pattern->match(hit.data(), hit.size(), 0, ovector);
        if (result != 3 || ovector.pOvector[2] != 7 || ovector.pOvector[3] != 12) wrong.fetch_add(1);
        if (!pattern->match(hit.data(), hit.size())) wrong.fetch_add(1);
        if (pattern->match(wrongSuffix.data(), wrongSuffix.size())) wrong.fetch_add(1);
        int code = 0;
        if (pattern->match(wrongMiddle.data(), wrongMiddle.size(), code) || code != -1) wrong.fetch_add(1);
      }
      bex::regex::threadTerminate();
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
