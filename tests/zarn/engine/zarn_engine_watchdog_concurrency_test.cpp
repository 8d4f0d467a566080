#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "engine_test_support.h"
#include "toolkit/errors/errors.h"
#include "toolkit/logger/capture_sink.h"

namespace {

using engine_test::engine_fixture;

bool contains(const std::vector<std::string>& events, const char* event) {
  return std::find(events.begin(), events.end(), event) != events.end();
}

// The test thread's part while racing threads end the process: which of them ends it is not known, so none
// is joined.
[[noreturn]] void waitForTheExit() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// Runs a shutdown on its own thread whose stop of the external interface never returns, and returns once that
// step is under way.
std::thread hangShutdownAtExternalApiStop(engine_fixture& engine) {
  std::atomic<bool> hung{false};
  engine.table.on("stop zarn_external_api_manager", [&hung] {
    hung = true;
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  });
  engine.manager->init();
  engine.manager->start();
  std::thread stopper([&engine] { engine.manager->shutdown(); });
  while (!hung) std::this_thread::yield();
  return stopper;
}

TEST(zarn_engine_lifecycle, a_shutdown_during_init_parks_the_starter_and_skips_uninitialised_modules) {
  bex::log_capture_sink sink;
  engine_fixture engine;
  std::thread stopper;
  engine.table.on("init zarn_global", [&] {
    stopper = std::thread([&] { engine.manager->shutdown(); });
    while (!engine.manager->isStopped()) std::this_thread::yield();
  });
  EXPECT_THROW(engine.manager->init(), engine_test::parked);
  stopper.join();

  EXPECT_EQ(engine.environment->parkCount.load(), 1);
  EXPECT_EQ(sink.count(bex::errors::EFF0001), 1u);
  EXPECT_TRUE(engine.manager->isTerminated());
  const auto events = engine.table.events();
  auto has = [&](const char* event) { return std::find(events.begin(), events.end(), event) != events.end(); };
  EXPECT_TRUE(has("stop zarn_global"));
  EXPECT_TRUE(has("terminate zarn_crc"));
  EXPECT_FALSE(has("init zarn_numa"));
  EXPECT_FALSE(has("shutdown zarn_numa"));
  EXPECT_FALSE(has("terminate zarn_numa"));
}

using zarn_engine_watchdog_death_test = ::testing::Test;

TEST_F(zarn_engine_watchdog_death_test, a_hung_stop_step_is_dumped_then_ends_the_process_with_255) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        bex::log_capture_sink sink;
        engine_fixture engine;
        engine.environment->beforeExit = [&](int) {
          for (const std::string& line : sink.texts(bex::errors::E000031)) std::fprintf(stderr, "%s", line.c_str());
          std::fprintf(stderr, "dumps=%d\n", engine.environment->dumps.load());
        };
        std::thread stopper = hangShutdownAtExternalApiStop(engine);
        engine.manager->wait();
      },
      ::testing::ExitedWithCode(255), "possibly hung: zarn_external_api_manager\n?dumps=4\n");
}

TEST_F(zarn_engine_watchdog_death_test, a_pinging_thread_keeps_a_slow_step_alive_until_it_goes_idle) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        engine_fixture engine;
        int ticks = 0;
        int dumpsWhilePinging = -1;
        engine.environment->onWatchTick = [&] {
          ++ticks;
          if (ticks <= 20) {
            engine.manager->shutdownPing();
          } else if (ticks == 21) {
            dumpsWhilePinging = engine.environment->dumps.load();
            engine.manager->shutdownIdle();
          }
        };
        engine.environment->beforeExit = [&](int) {
          std::fprintf(stderr, "dumps while pinging=%d, after=%d\n", dumpsWhilePinging,
                       engine.environment->dumps.load());
        };
        std::thread stopper = hangShutdownAtExternalApiStop(engine);
        engine.manager->wait();
      },
      ::testing::ExitedWithCode(255), "dumps while pinging=0, after=[1-9]");
}

TEST(zarn_engine_watchdog, the_first_ping_of_a_thread_only_arms_it) {
  engine_fixture engine;
  engine.manager->shutdownPing();
  EXPECT_EQ(engine.manager->pingCount(), 0u);
  engine.manager->shutdownPing();
  engine.manager->shutdownPing();
  EXPECT_EQ(engine.manager->pingCount(), 2u);
  std::thread other([&] {
    engine.manager->shutdownPing();
    engine.manager->shutdownPing();
    engine.manager->shutdownIdle();
  });
  other.join();
  EXPECT_EQ(engine.manager->pingCount(), 3u);
  engine.manager->shutdownIdle();
  EXPECT_EQ(engine.manager->pingCount(), 0u);
}

TEST(zarn_engine_fatal, an_unhealthy_component_gets_at_most_one_dump_per_10_seconds_below_the_limit) {
  engine_fixture engine;
  engine.manager->unhealthyStateFatalShutdown("pipeline", 100);
  engine.environment->sleepSeconds(60);
  engine.manager->unhealthyStateFatalShutdown("pipeline", 100);
  EXPECT_EQ(engine.environment->stuckDumps.load(), 0);

  engine.manager->unhealthyStateFatalShutdown("pipeline", 280);
  engine.manager->unhealthyStateFatalShutdown("pipeline", 281);
  EXPECT_EQ(engine.environment->stuckDumps.load(), 1);
  engine.environment->sleepSeconds(9);
  engine.manager->unhealthyStateFatalShutdown("pipeline", 290);
  EXPECT_EQ(engine.environment->stuckDumps.load(), 1);
  engine.environment->sleepSeconds(1);
  engine.manager->unhealthyStateFatalShutdown("pipeline", 291);
  EXPECT_EQ(engine.environment->stuckDumps.load(), 2);
}

TEST(zarn_engine_fatal, an_asynchronous_fatal_shutdown_hands_over_to_the_signal_thread_and_returns) {
  bex::log_capture_sink sink;
  engine_fixture engine;
  engine.manager->asyncFatalShutdown();
  EXPECT_EQ(engine.environment->signalShutdowns.load(), 1);
  EXPECT_EQ(sink.count(bex::errors::E010023), 1u);
  EXPECT_FALSE(engine.manager->isTerminated());
}

using zarn_engine_fatal_death_test = ::testing::Test;

TEST_F(zarn_engine_fatal_death_test, an_unhealthy_component_at_the_limit_ends_the_process_once) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        engine_fixture engine;
        for (int i = 0; i < 3; ++i) {
          std::thread([&] { engine.manager->unhealthyStateFatalShutdown("pipeline", 300); }).detach();
        }
        waitForTheExit();
      },
      ::testing::ExitedWithCode(255), "something is wrong in pipeline after 300 seconds");
}

TEST_F(zarn_engine_fatal_death_test, a_fatal_abort_ends_the_process_without_a_shutdown) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        engine_fixture engine;
        engine.manager->init();
        engine.manager->fatalAbort("queue file corrupt");
      },
      ::testing::ExitedWithCode(255), "fatal condition and is exiting: queue file corrupt");
}

TEST_F(zarn_engine_fatal_death_test, fatal_errors_from_two_threads_run_one_shutdown_and_end_with_status_1) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        engine_fixture engine;
        engine.manager->init();
        engine.manager->start();
        engine.environment->beforeExit = [&](int) {
          const auto events = engine.table.events();
          std::fprintf(stderr, "shutdowns=%ld\n",
                       std::count(events.begin(), events.end(), "stop zarn_on_startup_shutdown_manager"));
        };
        std::thread([&] { engine.manager->fatalError("first"); }).detach();
        std::thread([&] { engine.manager->fatalError("second"); }).detach();
        waitForTheExit();
      },
      ::testing::ExitedWithCode(1), "shutdowns=1\n");
}

TEST_F(zarn_engine_fatal_death_test, a_fatal_exit_beside_init_waits_for_the_starter_to_park) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        engine_fixture engine;
        std::thread failing;
        bool stoppedBeforePark = true;
        engine.table.on("init zarn_numa", [&] {
          failing = std::thread([&] { engine.manager->fatalExit(); });
          while (!engine.manager->isStopped()) std::this_thread::yield();
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          stoppedBeforePark = contains(engine.table.events(), "stop zarn_on_startup_shutdown_manager");
        });
        engine.environment->beforeExit = [&](int) {
          std::fprintf(stderr, "stopped before park=%d, parked=%d\n", stoppedBeforePark ? 1 : 0,
                       engine.environment->parkCount.load());
        };
        try {
          engine.manager->init();
        } catch (const engine_test::parked&) {
          failing.join();
        }
      },
      ::testing::ExitedWithCode(1), "stopped before park=0, parked=1\n");
}

}  // namespace
