#include "zarn/engine/zarn_on_startup_shutdown_manager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "toolkit/errors/errors.h"
#include "toolkit/logger/capture_sink.h"

namespace {

using manager = zarn::zarn_on_startup_shutdown_manager;

// Each callback appends its tag (the user data) to this record and returns the result set for that tag.
std::vector<std::string> g_calls;

int recordOk(void* userData) {
  g_calls.push_back(static_cast<const char*>(userData));
  return 0;
}

int recordFailure(void* userData) {
  std::fprintf(stderr, "ran %s\n", static_cast<const char*>(userData));
  return 255;
}

int announce(void* userData) {
  std::fprintf(stderr, "ran %s\n", static_cast<const char*>(userData));
  return 0;
}

int recordDump(void* userData, const char* path) {
  g_calls.push_back(std::string(static_cast<const char*>(userData)) + ":" + path);
  return 1;
}

char kFirst[] = "first";
char kSecond[] = "second";

TEST(zarn_on_startup_shutdown_manager, start_runs_each_entry_once_in_order_and_empties_the_list) {
  bex::log_capture_sink sink;
  g_calls.clear();
  manager::start();
  EXPECT_TRUE(g_calls.empty());
  EXPECT_TRUE(sink.records().empty());

  manager::addStartupFunction(&recordOk, kFirst);
  manager::addStartupFunction(&recordOk, kSecond);
  manager::addStartupFunction(&recordOk, kFirst);
  manager::start();
  manager::start();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"first", "second", "first"}));
  EXPECT_EQ(sink.count(bex::errors::E000045), 0u);
}

TEST(zarn_on_startup_shutdown_manager, stop_runs_each_shutdown_function_once) {
  g_calls.clear();
  manager::addShutdownFunction(&recordOk, kFirst);
  manager::addShutdownFunction(&recordOk, kSecond);
  manager::stop();
  manager::stop();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"first", "second"}));
}

TEST(zarn_on_startup_shutdown_manager, every_minidump_runs_every_minidump_function_with_its_path) {
  g_calls.clear();
  manager::addMinidumpFunction(&recordDump, kFirst);
  manager::addMinidumpFunction(&recordDump, kSecond);
  manager::minidump("/tmp/a.dmp");
  manager::minidump("/tmp/b.dmp");
  EXPECT_EQ(g_calls, (std::vector<std::string>{"first:/tmp/a.dmp", "second:/tmp/a.dmp", "first:/tmp/b.dmp",
                                               "second:/tmp/b.dmp"}));
}

TEST(zarn_on_startup_shutdown_manager_death_test, a_failing_startup_function_ends_the_server_with_status_1) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        manager::addStartupFunction(&announce, kFirst);
        manager::addStartupFunction(&recordFailure, kSecond);
        manager::start();
      },
      ::testing::ExitedWithCode(1), "ran first\nran second\n");
}

}  // namespace
