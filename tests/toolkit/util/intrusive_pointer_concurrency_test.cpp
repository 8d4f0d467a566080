#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "toolkit/util/atomic/atomic.h"
#include "toolkit/util/intrusive_pointer.h"
#include "toolkit/util/shared_pointer.h"

namespace {

constexpr int kThreads = 8;

// Really freed at the last reference; the destructor records which round it belonged to, so a second
// release (or a release while references remain) shows up as a count other than one per round.
struct shared_object {
  static inline std::atomic<int> destroyed{0};
  bex::atomic<unsigned long> _refs;
  long payload = 42;
  ~shared_object() { destroyed.fetch_add(1); }
};

// All threads start dropping together, so the last decrements race.
class start_line {
 public:
  explicit start_line(int parties) : _waiting(parties) {}
  void arrive() {
    _waiting.fetch_sub(1);
    while (_waiting.load() != 0) {
      std::this_thread::yield();
    }
  }

 private:
  std::atomic<int> _waiting;
};

// Round after round, every thread holds one copy of a new object and all let go of it at once through
// `drop`; the object must be destroyed exactly once per round.
template <typename Pointer, typename Object, typename Drop>
void raceToTheLastDrop(Drop drop) {
  constexpr int kRounds = 300;
  Object::destroyed = 0;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<Pointer> copies;
    {
      Pointer origin(new Object);
      copies.assign(kThreads, origin);
    }
    start_line line(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&copies, &line, &drop, t] {
        line.arrive();
        drop(copies[t]);
      });
    }
    for (std::thread& thread : threads) {
      thread.join();
    }
    ASSERT_EQ(Object::destroyed.load(), round + 1);
  }
}

TEST(IntrusivePointerConcurrency, ConcurrentLastReleaseHappensExactlyOnce) {
  raceToTheLastDrop<bex::intrusive_pointer<shared_object>, shared_object>(
      [](bex::intrusive_pointer<shared_object>& copy) { copy.reset(); });
}

TEST(IntrusivePointerConcurrency, CopiesChurnedOnManyThreadsLeaveTheCountBalanced) {
  constexpr int kIterations = 20000;
  shared_object::destroyed = 0;
  bex::intrusive_pointer<shared_object> origin(new shared_object);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&origin] {
      for (int i = 0; i < kIterations; ++i) {
        bex::intrusive_pointer<shared_object> copy(origin);
        bex::intrusive_pointer<shared_object> moved(std::move(copy));
        EXPECT_EQ(moved->payload, 42);
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(origin->_refs.load(), 1u);
  EXPECT_EQ(shared_object::destroyed.load(), 0);
  origin.reset();
  EXPECT_EQ(shared_object::destroyed.load(), 1);
}

struct plain_object {
  static inline std::atomic<int> destroyed{0};
  ~plain_object() { destroyed.fetch_add(1); }
};

TEST(SharedPointerConcurrency, ConcurrentLastDestroyDeletesOnce) {
  raceToTheLastDrop<bex::shared_pointer<plain_object>, plain_object>(
      [](bex::shared_pointer<plain_object>& copy) { copy.destroy(); });
}

}  // namespace
