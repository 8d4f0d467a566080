#include "toolkit/util/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "toolkit/errors/errors.h"
#include "toolkit/errors/exception.h"
#include "toolkit/logger/capture_sink.h"
#include "toolkit/logger/zarn_logger.h"
#include "toolkit/util/system/thread_defaults.h"

namespace {

std::uint64_t currentStackSize() {
  pthread_attr_t attributes;
  std::size_t bytes = 0;
  if (::pthread_getattr_np(::pthread_self(), &attributes) == 0) {
    ::pthread_attr_getstacksize(&attributes, &bytes);
    ::pthread_attr_destroy(&attributes);
  }
  return bytes;
}

class ThreadTest : public ::testing::Test {
 protected:
  void TearDown() override {
    bex::system::thread::setThreadTerminateFunction(nullptr);
    bex::system::thread::defaultStackSize(0);
    bex::zarn_logger::terminate();
  }
};

TEST_F(ThreadTest, StartWithoutEntryFails) {
  bex::thread t;
  EXPECT_FALSE(t.start());
  EXPECT_FALSE(t.isRunning());
  EXPECT_EQ(t.tid(), 0);
  EXPECT_EQ(t.self(), pthread_t{0});
  t.join();  // never started: returns at once
}

TEST_F(ThreadTest, IdsAreRecordedBeforeStartReturns) {
  std::atomic<pid_t> seenTid{0};
  std::atomic<pthread_t> seenSelf{0};
  std::atomic<bool> release{false};
  bex::thread t([&] {
    seenTid = ::gettid();
    seenSelf = ::pthread_self();
    while (!release) {
    }
  });
  ASSERT_TRUE(t.start());
  EXPECT_NE(t.tid(), 0);
  EXPECT_NE(t.self(), pthread_t{0});
  EXPECT_TRUE(t.isRunning());
  release = true;
  t.join();
  EXPECT_EQ(t.tid(), seenTid.load());
  EXPECT_EQ(t.self(), seenSelf.load());
  EXPECT_FALSE(t.isRunning());
}

TEST_F(ThreadTest, SecondStartWhileRunningKeepsTheRunningEntry) {
  std::atomic<bool> release{false};
  std::atomic<int> firstRuns{0};
  std::atomic<int> secondRuns{0};
  bex::thread t;
  ASSERT_TRUE(t.start(
      [&] {
        ++firstRuns;
        while (!release) {
        }
      },
      0));
  EXPECT_FALSE(t.start([&] { ++secondRuns; }, 0));
  EXPECT_FALSE(t.start());
  release = true;
  t.join();
  // The rejected entry was not stored: a restart runs the first one again.
  ASSERT_TRUE(t.start());
  t.join();
  EXPECT_EQ(firstRuns, 2);
  EXPECT_EQ(secondRuns, 0);
}

TEST_F(ThreadTest, StaysRunningAfterTheEntryReturnsUntilJoined) {
  std::atomic<bool> done{false};
  bex::thread t([&] { done = true; });
  ASSERT_TRUE(t.start());
  while (!done) {
  }
  EXPECT_TRUE(t.isRunning());
  t.join();
  EXPECT_FALSE(t.isRunning());
  t.join();  // a second join returns at once
}

TEST_F(ThreadTest, StackSizeIsRaisedToTheMinimum) {
  std::atomic<std::uint64_t> small{0};
  std::atomic<std::uint64_t> large{0};
  bex::thread t;
  // First in its process to ask for a small stack, so no larger cached stack is handed out instead.
  ASSERT_TRUE(t.start([&] { small = currentStackSize(); }, 4096));
  t.join();
  ASSERT_TRUE(t.start([&] { large = currentStackSize(); }, 1024 * 1024));
  t.join();
#if !defined(__SANITIZE_THREAD__)
  // ThreadSanitizer enlarges small stacks of its own accord.
  EXPECT_EQ(small.load(), bex::thread::kMinimumStackSize);
#endif
  EXPECT_GE(small.load(), bex::thread::kMinimumStackSize);
  EXPECT_EQ(large.load(), 1024u * 1024u);
}

TEST_F(ThreadTest, ZeroStackSizeTakesTheDefault) {
  std::atomic<std::uint64_t> seen{0};
  bex::thread t;
  ASSERT_TRUE(t.start([&] { seen = currentStackSize(); }, 0));
  t.join();
  EXPECT_EQ(seen.load(), bex::thread::getstacksize());

  // The system library reuses a cached stack of up to four times the size asked for, so the sizes asked
  // for here exceed every stack made before.
  bex::system::thread::defaultStackSize(12 * 1024 * 1024 + 65536);
  ASSERT_TRUE(t.start([&] { seen = currentStackSize(); }, 0));
  t.join();
  EXPECT_EQ(seen.load(), 12u * 1024u * 1024u + 65536u);
}

TEST_F(ThreadTest, RunsOnItsOwnAlternativeSignalStack) {
  std::atomic<std::uint64_t> size{0};
  std::atomic<bool> enabled{false};
  bex::thread t([&] {
    stack_t current{};
    ::sigaltstack(nullptr, &current);
    enabled = (current.ss_flags & SS_DISABLE) == 0;
    size = current.ss_size;
  });
  ASSERT_TRUE(t.start());
  t.join();
  EXPECT_TRUE(enabled.load());
  EXPECT_EQ(size.load(), bex::thread_impl::kSignalStackSize);
}

TEST_F(ThreadTest, ManyStartJoinCyclesAreQuick) {
  std::atomic<int> runs{0};
  bex::thread t([&] { ++runs; });
  const auto begin = std::chrono::steady_clock::now();
  for (int i = 0; i < 1000; ++i) {
    ASSERT_TRUE(t.start());
    t.join();
  }
  const auto elapsed = std::chrono::steady_clock::now() - begin;
  EXPECT_EQ(runs, 1000);
  // A lost start wake-up costs a 10 ms time-out per cycle (10 s in all); the bound leaves room for a loaded,
  // sanitized run and still catches a handshake that relies on the time-out.
  EXPECT_LT(elapsed, std::chrono::seconds(9));
}

TEST_F(ThreadTest, EscapingExceptionsAreLoggedAndTheTerminateFunctionRuns) {
  bex::log_capture_sink sink;
  std::atomic<int> terminated{0};
  bex::system::thread::setThreadTerminateFunction([&] { ++terminated; });

  struct thrown {
    const char* name;
    bex::thread::entry_type entry;
    std::string text;
  };
  const thrown cases[] = {
      {"standard", [] { throw std::runtime_error("broken pipe"); }, "broken pipe"},
      {"toolkit", [] { throw bex::exception(zarn::zarn_string("bad frame")); }, "bad frame"},
      {"other", [] { throw 42; }, "unknown"},
  };
  for (const thrown& c : cases) {
    SCOPED_TRACE(c.name);
    sink.clear();
    bex::thread t(c.entry);
    ASSERT_TRUE(t.start());
    t.join();
    const auto texts = sink.texts(bex::errors::E300004);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "An ZARN created thread encountered an unexpected exception: " + c.text + "\n");
  }
  EXPECT_EQ(terminated, 3);
}

TEST_F(ThreadTest, CopiesShareOneThread) {
  std::atomic<int> runs{0};
  bex::thread original([&] { ++runs; });
  bex::thread copy(original);
  bex::thread assigned;
  assigned = copy;
  assigned = assigned;
  ASSERT_TRUE(copy.start());
  EXPECT_FALSE(original.start());
  EXPECT_EQ(original.tid(), assigned.tid());
  assigned.join();
  EXPECT_FALSE(original.isRunning());
  EXPECT_EQ(runs, 1);
}

// Outside the fixture: nothing may touch process-wide thread state while the detached thread ends, since
// no join orders its ending before anything else.
TEST(ThreadDetach, JoinAfterDetachReturnsAtOnce) {
  std::atomic<bool> release{false};
  std::atomic<bool> finished{false};
  bex::thread t([&] {
    while (!release) {
    }
    finished = true;
  });
  ASSERT_TRUE(t.start());
  // The detached thread runs its ending after `finished` is set, in state that must outlive it.
  static bex::thread* const keeper = new bex::thread(t);
  t.detach();
  t.join();
  EXPECT_TRUE(keeper->isRunning());
  EXPECT_FALSE(t.start());
  release = true;
  while (!finished) {
  }
}

TEST_F(ThreadTest, StartAndJoinTakeAnyAttributes) {
  pthread_attr_t attributes;
  ::pthread_attr_init(&attributes);
  ::pthread_attr_setstacksize(&attributes, 20 * 1024 * 1024);
  std::atomic<std::uint64_t> seen{0};
  bex::thread t;
  ASSERT_TRUE(t.start([&] { seen = currentStackSize(); }, attributes));
  t.join();
  ::pthread_attr_destroy(&attributes);
  EXPECT_EQ(seen.load(), 20u * 1024u * 1024u);
}

}  // namespace
