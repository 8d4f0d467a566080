#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "toolkit/util/zarn_string.h"

namespace {

using zarn::zarn_string;

constexpr int threadCount = 8;
constexpr int iterations = 200000;

TEST(ZarnStringConcurrency, ThreadsCopyDropAndChangeOneSharedString) {
  const zarn_string shared("a string shared by every thread");
  std::vector<std::thread> threads;
  for (int t = 0; t < threadCount; ++t) {
    threads.emplace_back([&shared, t] {
      zarn_string assigned;
      for (int i = 0; i < iterations; ++i) {
        const zarn_string copy(shared);
        assigned = copy;
        if (i % 64 == 0) {
          zarn_string changed(shared);
          changed.push_back(static_cast<char>('0' + t));
          changed[0] = 'A';
          ASSERT_EQ(changed.size(), shared.size() + 1);
          ASSERT_EQ(changed.c_str()[changed.size() - 1], '0' + t);
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(shared.pImpl()->refs(), 1u);
  EXPECT_STREQ(shared.c_str(), "a string shared by every thread");
}

TEST(ZarnStringConcurrency, TheLastOwnerFreesTheBlockOnce) {
  for (int round = 0; round < 200; ++round) {
    std::vector<zarn_string> owners(threadCount, zarn_string("released by whichever thread is last"));
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
      threads.emplace_back([&owners, t] {
        zarn_string mine(std::move(owners[t]));
        mine.push_back('!');  // unshares while others drop theirs
      });
    }
    for (auto& thread : threads) thread.join();
  }
}

}  // namespace
