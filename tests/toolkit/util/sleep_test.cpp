#include "toolkit/util/sleep.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::atomic<int> g_signals{0};

void countSignal(int) { g_signals.fetch_add(1, std::memory_order_relaxed); }

// Signals that interrupt the sleep do not shorten it.
TEST(NanoSleep, SleepsTheFullTimeThroughSignals) {
  struct sigaction action = {};
  action.sa_handler = countSignal;
  struct sigaction previous;
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);

  const pthread_t sleeper = ::pthread_self();
  std::atomic<bool> done{false};
  std::thread interrupter([&] {
    for (int i = 0; i < 5 && !done.load(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
      ::pthread_kill(sleeper, SIGUSR1);
    }
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(bex::nanosleep(300000000), 0);
  const auto slept = std::chrono::steady_clock::now() - start;
  done.store(true);
  interrupter.join();
  ::sigaction(SIGUSR1, &previous, nullptr);

  EXPECT_GE(slept, std::chrono::milliseconds(300));
  EXPECT_GE(g_signals.load(), 1);
}

TEST(NanoSleep, WholeSecondsAndNanoseconds) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(bex::nanosleep(1000000000 + 5000000), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::nanoseconds(1005000000));
  EXPECT_EQ(bex::nanosleep(0), 0);
}

}  // namespace
