#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

#include "toolkit/util/system/init_once.h"

namespace {

constexpr int kThreads = 8;

struct counted {
  static inline std::atomic<int> live{0};
  static inline std::atomic<int> constructed{0};

  counted() : stamp(constructed.fetch_add(1) + 1) { live.fetch_add(1); }
  ~counted() { live.fetch_sub(1); }

  int stamp;  // written by the constructor, read by every user: a race detector sees unpublished objects
};

// Every round: all threads ask for the object at once, exactly one builds it and all use that one; then one
// thread destroys it while the others ask again, and no thread ever sees a half-built or freed object.
TEST(InitOnceConcurrency, ConcurrentFirstCallersShareOneObject) {
  constexpr int kRounds = 200;
  bex::system::init_once<counted> holder;
  std::vector<const counted*> seen(kThreads);
  std::barrier sync(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        const counted& object = holder.create();
        EXPECT_GT(object.stamp, 0);
        seen[t] = &object;
        sync.arrive_and_wait();
        if (t == 0) {
          for (const counted* other : seen) EXPECT_EQ(other, seen[0]);
          EXPECT_EQ(counted::constructed.load(), round + 1);
          EXPECT_EQ(counted::live.load(), 1);
          holder.destroy();
          EXPECT_EQ(counted::live.load(), 0);
        }
        sync.arrive_and_wait();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counted::constructed.load(), kRounds);
  EXPECT_EQ(holder.state(), 0);
}

// Creators and destroyers interleave freely: there is never more than one object, and every object built
// is destroyed exactly once.
struct tracked {
  static inline std::atomic<int> live{0};
  static inline std::atomic<int> overlaps{0};
  tracked() {
    if (live.fetch_add(1) != 0) overlaps.fetch_add(1);
  }
  ~tracked() { live.fetch_sub(1); }
};

TEST(InitOnceConcurrency, CreationRacesDestruction) {
  {
    bex::system::init_once<tracked> holder;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < 2000; ++i) {
          if ((i + t) % 4 == 0) {
            holder.destroy();
          } else {
            holder.create();
          }
        }
      });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_LE(tracked::live.load(), 1);
  }
  EXPECT_EQ(tracked::live.load(), 0);
  EXPECT_EQ(tracked::overlaps.load(), 0);
}

}  // namespace
