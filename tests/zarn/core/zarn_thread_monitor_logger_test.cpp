// The logging thread registers with the thread monitor that was set up before
// it starts, and leaves it when the logger shuts down.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <atomic>

#include "toolkit/logger/zarn_logger.h"
#include "toolkit/util/system/system.h"
#include "zarn/core/zarn_thread_monitor.h"

namespace {

using zarn::zarn_string;
using zarn::zarn_thread_monitor;

TEST(ThreadMonitorLoggerTest, LoggingThreadRegistersWhileRunning) {
  zarn_thread_monitor::init();
  static std::atomic<pid_t> loggerThreadId{0};
  zarn_thread_monitor::addRegisterThreadFunction([](const zarn_string& name) {
    if (name == zarn_string("logger thread")) loggerThreadId = bex::system::threadId();
  });

  bex::zarn_logger::init();
  ASSERT_TRUE(bex::zarn_logger::start());
  const pid_t threadId = loggerThreadId.load();
  ASSERT_NE(threadId, 0);
  EXPECT_NE(threadId, bex::system::threadId());
  EXPECT_STREQ(zarn_thread_monitor::threadName(threadId).c_str(), "logger thread");

  bex::zarn_logger::shutdown();
  EXPECT_STREQ(zarn_thread_monitor::threadName(threadId).c_str(), "");

  bex::zarn_logger::terminate();
  zarn_thread_monitor::terminate();
}

}  // namespace
