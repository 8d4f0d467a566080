#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "toolkit/sync/mpmc_event_waiter.h"

namespace {

using event_type = bex::sync::mpmc_event_waiter_t<1u>;
using clock_type = std::chrono::steady_clock;

#if defined(__SANITIZE_THREAD__)
constexpr int kHandOffs = 20000;
#else
constexpr int kHandOffs = 50000;
#endif

// Waits until `counter` reaches `target`; returns the number of waits that ended by time-out.
int awaitCount(event_type& event, const std::atomic<int>& counter, int target, long timeoutNanoseconds) {
  int timeouts = 0;
  unsigned expected = event.expected();
  while (counter.load() < target) {
    const timespec timeout{0, timeoutNanoseconds};
    if (event._wait(expected, &timeout) == event_type::kTimedOut) {
      ++timeouts;
    }
  }
  return timeouts;
}

TEST(EventWaiterConcurrency, TimeOutExpiresOnTheKernelsClock) {
  event_type event;
  unsigned expected = event.expected();
  const timespec timeout{0, 3000000};
  const auto start = clock_type::now();
  unsigned result = event._wait(expected, &timeout);
  while (result == event_type::kWoken) {  // a spurious wake-up is allowed; the time-out must follow
    result = event._wait(expected, &timeout);
  }
  EXPECT_EQ(result, event_type::kTimedOut);
  EXPECT_GE(clock_type::now() - start, std::chrono::milliseconds(3));
  EXPECT_EQ(expected, event.value() | 1u);
}

// Two threads hand a turn back and forth through two words. A lost wake-up shows as a sleep that only
// its (long) time-out ends.
TEST(EventWaiterConcurrency, PingPongLosesNoWakeUp) {
  event_type toPong;
  event_type toPing;
  std::atomic<int> pings{0};
  std::atomic<int> pongs{0};
  constexpr long kLongTimeout = 500000000;

  std::atomic<int> pongTimeouts{0};
  std::thread pong([&] {
    for (int i = 1; i <= kHandOffs; ++i) {
      pongTimeouts += awaitCount(toPong, pings, i, kLongTimeout);
      pongs.store(i);
      toPing.notifyAll();
    }
  });
  int pingTimeouts = 0;
  for (int i = 1; i <= kHandOffs; ++i) {
    pings.store(i);
    toPong.notifyOne();
    pingTimeouts += awaitCount(toPing, pongs, i, kLongTimeout);
  }
  pong.join();
  EXPECT_EQ(pingTimeouts, 0);
  EXPECT_EQ(pongTimeouts.load(), 0);
}

TEST(EventWaiterConcurrency, NotifyAllWakesEverySleeper) {
  event_type event;
  std::atomic<int> released{0};
  std::atomic<int> sleeping{0};
  std::atomic<int> timeouts{0};
  constexpr int kSleepers = 6;
  std::vector<std::thread> sleepers;
  for (int t = 0; t < kSleepers; ++t) {
    sleepers.emplace_back([&] {
      unsigned expected = event.expected();
      sleeping.fetch_add(1);
      while (released.load() == 0) {
        const timespec timeout{5, 0};
        if (event._wait(expected, &timeout) == event_type::kTimedOut) {
          timeouts.fetch_add(1);
        }
      }
    });
  }
  while (sleeping.load() < kSleepers || (event.value() & 1u) == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const auto start = clock_type::now();
  released = 1;
  event.notifyAll();
  for (std::thread& sleeper : sleepers) {
    sleeper.join();
  }
  EXPECT_LT(clock_type::now() - start, std::chrono::seconds(4));
  EXPECT_EQ(timeouts.load(), 0);
}

}  // namespace
