#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "toolkit/util/system/per_thread_global.h"

namespace {

// The completion tracker's per-thread record: two words, zero when made. Each test has a type of its own,
// since the thread-local slot belongs to the instantiation.
template <int Tag>
struct context {
  static inline std::atomic<int> made{0};
  static inline std::atomic<int> destroyed{0};

  context() { made.fetch_add(1); }
  ~context() { destroyed.fetch_add(1); }

  std::uint64_t lastKey;
  std::uint64_t lastRecord;
};

template <typename T>
bool alignedAndZero(T* object) {
  return reinterpret_cast<std::uintptr_t>(object) % 128 == 0 && object->lastKey == 0 && object->lastRecord == 0;
}

TEST(PerThreadGlobal, OneObjectPerThreadMadeOnFirstUse) {
  using holder_type = bex::system::per_thread_global<context<1>, true>;
  holder_type holder;
  EXPECT_EQ(context<1>::made.load(), 0) << "nothing is made before a thread asks";
  context<1>* mine = &holder.get();
  EXPECT_TRUE(alignedAndZero(mine));
  mine->lastKey = 42;
  EXPECT_EQ(&holder.get(), mine);
  EXPECT_EQ(holder->lastKey, 42u);

  context<1>* theirs = nullptr;
  bool theirsFresh = false;
  std::thread other([&] {
    theirs = &holder.get();
    theirsFresh = alignedAndZero(theirs);
  });
  other.join();
  EXPECT_NE(theirs, mine);
  EXPECT_TRUE(theirsFresh);
  EXPECT_EQ(context<1>::made.load(), 2);
  EXPECT_EQ(context<1>::destroyed.load(), 1) << "the other thread's object went with it";
  EXPECT_EQ(&holder.get(), mine);
}

TEST(PerThreadGlobal, ThreadsThatEndFreeWhatTheyUsedAndNothingElse) {
  using holder_type = bex::system::per_thread_global<context<2>, true>;
  holder_type holder;
  std::vector<std::thread> threads;
  for (int i = 0; i < 16; ++i) {
    threads.emplace_back([&holder, i] {
      if (i % 2 == 0) {
        for (int use = 0; use < 100; ++use) {
          holder->lastRecord += 1;
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(context<2>::made.load(), 8);
  EXPECT_EQ(context<2>::destroyed.load(), 8);
}

TEST(PerThreadGlobal, AnEmptyConstructorThrows) {
  bex::system::per_thread_global<context<3>, true> holder{std::function<void(context<3>**)>()};
  EXPECT_THROW(holder.get(), std::bad_function_call);
  EXPECT_EQ(context<3>::made.load(), 0);
}

// Without freeing at thread exit, objects outlive their threads; here the constructor hands each one to
// a list that the test frees.
TEST(PerThreadGlobal, ObjectsKeptPastThreadExit) {
  using holder_type = bex::system::per_thread_global<context<4>, false>;
  std::mutex lock;
  std::vector<context<4>*> made;
  holder_type holder([&](context<4>** slot) {
    holder_type::_default_ctor(slot);
    const std::lock_guard<std::mutex> guard(lock);
    made.push_back(*slot);
  });
  std::thread user([&holder] { holder->lastKey = 7; });
  user.join();
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0]->lastKey, 7u);
  EXPECT_EQ(context<4>::destroyed.load(), 0);
  for (context<4>* object : made) {
    holder_type::_destroyer(object);
  }
  EXPECT_EQ(context<4>::destroyed.load(), 1);
}

}  // namespace
