#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "toolkit/logger/capture_sink.h"
#include "zarn/core/zarn_thread_monitor.h"
#include "zarn/core/zarn_thread_monitor_impl.h"

namespace {

using zarn::zarn_string;
using zarn::zarn_thread_monitor;
using monitored_thread = zarn_thread_monitor::monitored_thread;
namespace detail = zarn::_zarn_thread_monitor_detail;

std::atomic<std::int64_t> g_now{1'000'000};
std::int64_t fakeClock() noexcept { return g_now.load(); }

// Threads register, ping, idle, look up names and deregister (explicitly or by destruction) while the
// monitor thread checks them with a clock that jumps ten seconds per cycle, flags them and asks for
// minidumps. Every registration must be matched by a deregistration, and nothing may be read after it died.
TEST(ThreadMonitorConcurrency, RegistrationRacesTheCheckCycle) {
  bex::log_capture_sink sink;
  const detail::clock_function previousClock = detail::setClock(&fakeClock);
  zarn_thread_monitor::init();
  std::atomic<int> minidumps{0};
  zarn_thread_monitor::setMinidumpWriteFunction([&minidumps] { ++minidumps; });
  zarn_thread_monitor::enableMinidump();
  zarn_thread_monitor::start();

  constexpr int kWorkers = 6;
  constexpr int kMinRounds = 300;
  constexpr int kMinCycles = 200;
  std::atomic<bool> done{false};
  std::atomic<int> cycles{0};
  std::atomic<std::uint64_t> rounds{0};
  std::thread driver([&] {
    while (!done) {
      g_now += 10;
      detail::instance()->runCheckCycleOnMonitorThread();
      ++cycles;
      zarn_thread_monitor::initiateShutdown();
      zarn_thread_monitor::threadName(0);
    }
  });
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      for (int round = 0; round < kMinRounds || cycles < kMinCycles; ++round) {
        ++rounds;
        monitored_thread record;
        zarn_thread_monitor::registerThread(zarn_string("worker"), 5, &record);
        for (int i = 0; i < 50; ++i) {
          zarn_thread_monitor::pingCurrentThread();
        }
        {
          zarn_thread_monitor::timed_activity_monitor activity(zarn_string("activity"), 30);
          activity.ping();
          EXPECT_EQ(zarn_thread_monitor::threadName(), zarn_string("worker"));
          if (round % 2 == 0) {
            activity.deregister();
          }
        }
        record.idle();
        if ((round + w) % 3 == 0) {
          zarn_thread_monitor::deregisterThread(&record);
        }
      }
      EXPECT_EQ(zarn_thread_monitor::g_pMonitor, nullptr);
      EXPECT_EQ(zarn_thread_monitor::threadName(), zarn_string());
    });
  }
  for (std::thread& worker : workers) {
    worker.join();
  }
  done = true;
  driver.join();

  detail::_zarn_thread_monitor_impl* monitor = detail::instance();
  EXPECT_EQ(monitor->registeredCount(), rounds * 2 + 1);  // + the monitor's own
  EXPECT_EQ(monitor->deregisteredCount(), rounds * 2);
  zarn_thread_monitor::terminate();
  detail::setClock(previousClock);
}

}  // namespace
