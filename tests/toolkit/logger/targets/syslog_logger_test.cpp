#include "toolkit/logger/targets/syslog_logger.h"

#include <gtest/gtest.h>
#include <syslog.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/toolkit/logger/targets/target_test_support.h"
#include "toolkit/util/system/system.h"

namespace {

using bex::error_id;
using bex::syslog_logging_info;
using bex::target_settings;
using bex::_syslog_logger_detail::syslog_calls;
using bex::_syslog_logger_detail::syslog_logger_impl;
using namespace bex::test;

// What the system logger was asked to do.
struct opened {
  std::string ident;
  int options;
  int facility;
};
struct sent {
  int priority;
  std::string text;
};
std::vector<opened> g_opened;
std::vector<sent> g_sent;
int g_closed = 0;

const syslog_calls recording_calls{
    [](const char* ident, int options, int facility) {
      g_opened.push_back({ident, options, facility});
    },
    [](int priority, const char* text, std::size_t length) {
      g_sent.push_back({priority, std::string(text, length)});
    },
    [] { ++g_closed; },
};

class SyslogLoggerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bex::system::init();
    registerTestIds();
  }
  void SetUp() override {
    g_opened.clear();
    g_sent.clear();
    g_closed = 0;
  }

  static syslog_logging_info infoOf(syslog_logger_impl& target) {
    syslog_logging_info info;
    EXPECT_TRUE(target.getSyslogLoggerInfo(info));
    return info;
  }
};

TEST_F(SyslogLoggerTest, SettingsGiveIdentityOptionsAndFacility) {
  struct settings_case {
    target_settings settings;
    const char* ident;  // null: the program's name
    int options;
    int facility;
  };
  const settings_case cases[] = {
      {settingsOf({}), nullptr, LOG_PID, LOG_USER},
      {settingsOf({{"Ident", ""}, {"Options", ""}, {"Facility", ""}}), nullptr, LOG_PID, LOG_USER},
      {settingsOf({{"Ident", "zarnd"}}), "zarnd", LOG_PID, LOG_USER},
      {settingsOf({{"Options", "LOG_PID,LOG_PERROR"}}), nullptr, LOG_PID | LOG_PERROR, LOG_USER},
      {settingsOf({{"Options", "LOG_PID, LOG_CONS"}}), nullptr, LOG_PID, LOG_USER},
      {settingsOf({{"Options", "pid,LOG_Pid"}}), nullptr, 0, LOG_USER},
      {settingsOf({{"Options", "LOG_CONS,LOG_NDELAY,LOG_NOWAIT,LOG_ODELAY,LOG_PERROR,LOG_PID"}}), nullptr,
       LOG_CONS | LOG_NDELAY | LOG_NOWAIT | LOG_ODELAY | LOG_PERROR | LOG_PID, LOG_USER},
      {settingsOf({{"Facility", "LOG_LOCAL0"}}), nullptr, LOG_PID, LOG_LOCAL0},
      {settingsOf({{"Facility", "LOG_LOCAL7"}}), nullptr, LOG_PID, LOG_LOCAL7},
      {settingsOf({{"Facility", "local7"}}), nullptr, LOG_PID, LOG_USER},
      {settingsOf({{"Facility", "LOG_DAEMON"}}), nullptr, LOG_PID, LOG_USER},
  };
  ASSERT_FALSE(bex::system::programName().empty());
  for (const settings_case& c : cases) {
    target_settings settings = c.settings;
    syslog_logger_impl target(settings, recording_calls);
    ASSERT_TRUE(target.init());
    ASSERT_EQ(g_opened.size(), 1u);
    const std::string ident = c.ident ? c.ident : bex::system::programName().c_str();
    EXPECT_EQ(g_opened[0].ident, ident);
    EXPECT_EQ(g_opened[0].options, c.options) << ident;
    EXPECT_EQ(g_opened[0].facility, c.facility) << ident;

    const syslog_logging_info info = infoOf(target);
    EXPECT_EQ(info.ident.c_str(), ident);
    EXPECT_EQ(info.logopt, c.options);
    EXPECT_EQ(info.facility, c.facility);
    target.shutdown();
    EXPECT_EQ(g_closed, 1);
    SetUp();
  }
}

TEST_F(SyslogLoggerTest, EachLevelGoesOutAtItsPriority) {
  target_settings settings = settingsOf({{"Level", "developer"}, {"ExcludeErrors", "7A-0006"}});
  syslog_logger_impl target(settings, recording_calls);
  ASSERT_TRUE(target.init());
  struct priority_case {
    error_id id;
    int priority;  // -1: not sent
  };
  const priority_case cases[] = {
      {developer_id, LOG_DEBUG},
      {trace_id, LOG_DEBUG},
      {stats_id, LOG_INFO},
      {info_id, LOG_INFO},
      {warning_id, LOG_WARNING},
      {error_id(bex::ll_error, 0x7A, 9), LOG_ERR},
      {error_level_id, -1},  // excluded
      {critical_id, LOG_CRIT},
      {emergency_id, LOG_EMERG},
      {error_id(bex::ll_info | bex::ll_error, 0x7A, 4), -1},  // no level of its own
  };
  std::uint64_t bytes = 0;
  for (const priority_case& c : cases) {
    g_sent.clear();
    const std::string line = "line of " + std::string(c.id.toString().c_str()) + "\n";
    target.log(c.id, line.data(), line.size());
    if (c.priority < 0) {
      EXPECT_TRUE(g_sent.empty()) << line;
      continue;
    }
    bytes += line.size();
    ASSERT_EQ(g_sent.size(), 1u) << line;
    EXPECT_EQ(g_sent[0].priority, c.priority) << line;
    EXPECT_EQ(g_sent[0].text, line);
    EXPECT_EQ(infoOf(target).bytes_written, bytes) << line;
  }
  EXPECT_EQ(bex::_syslog_logger_detail::syslogPriority(0), LOG_DEBUG);

  g_sent.clear();
  const char text[] = "exactly this much and not the rest";
  target.log(info_id, text, 12);
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].text, "exactly this");

  target.rotate();
  target.flush();
  EXPECT_EQ(g_closed, 0);
  target.shutdown();
  EXPECT_EQ(g_closed, 1);
}

TEST_F(SyslogLoggerTest, ATargetThatWasNotShutDownClosesTheConnection) {
  target_settings settings = settingsOf({});
  {
    syslog_logger_impl target(settings, recording_calls);
    ASSERT_TRUE(target.init());
  }
  EXPECT_EQ(g_closed, 1);
  { syslog_logger_impl never_opened(settings, recording_calls); }
  EXPECT_EQ(g_closed, 1);
}

TEST_F(SyslogLoggerTest, TheSystemLoggerReceivesTheLine) {
  // LOG_PERROR copies each message to standard error, so the real calls can be watched without a
  // daemon; with one listening the test would leave a message in the host's log.
  if (::access("/dev/log", F_OK) == 0) GTEST_SKIP() << "a system logger is listening";
  target_settings settings =
      settingsOf({{"Protocol", "syslog"}, {"Ident", "zarn-target-test"}, {"Options", "LOG_PERROR"}, {"Level", "info"}});
  bex::_zarn_logger_detail::logger_pointer target = bex::syslog_logger::factory(settings);
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(target->init());
  const std::string line = "2024-03-05T14:03:07.000001 [1] info: 7A-0004 to the system logger\n";
  target->log(info_id, line.data(), line.size());
  target->log(trace_id, "below the level\n", 16);
  target->shutdown();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("zarn-target-test: " + line), std::string::npos) << err;
  EXPECT_EQ(err.find("below the level"), std::string::npos) << err;
}

}  // namespace
