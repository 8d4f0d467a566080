#include "zarn/engine/zarn_thread_start_barrier.h"

#include <gtest/gtest.h>

#include <atomic>

#include "toolkit/util/thread.h"

namespace {

using zarn::zarn_thread_start_barrier;

// Starting a thread that still runs is fatal; the process ends through the logger with 00-0053.
TEST(ThreadStartBarrierDeathTest, StartingARunningThreadEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atomic<bool> stop{false};
        bex::thread running([&] {
          while (!stop.load()) {
          }
        });
        running.start();
        zarn_thread_start_barrier barrier(1, 0);
        barrier.start(running, [] {});
      },
      ::testing::ExitedWithCode(255),
      "thread start barrier encountered the following fatal exception:\n thread "
      "start failed: thread already running");
}

// A thread that cannot be started is fatal too, with the thread layer's reason.
TEST(ThreadStartBarrierDeathTest, AStartThatFailsEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct refusing_thread {
    bool isRunning() const { return false; }
    bool start(const bex::thread::entry_type&, std::uint64_t) { return false; }
  };
  EXPECT_EXIT(
      {
        refusing_thread thread;
        zarn_thread_start_barrier barrier(1, 0);
        barrier.start(thread, [] {});
      },
      ::testing::ExitedWithCode(255), "fatal exception:\n an internal error occurred.");
}

}  // namespace
