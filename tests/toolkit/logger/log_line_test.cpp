#include "toolkit/logger/log_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "toolkit/logger/log_level.h"
#include "toolkit/logger/zarn_logger_tsd_data.h"

namespace {

using bex::error_id;
using bex::_zarn_logger_detail::buildLogLine;
using bex::_zarn_logger_detail::zarn_logger_tsd_data;

// 2024-03-05T19:07:09.123456 UTC. The timestamp writer keeps the text of the
// last second per thread, so each time zone below gets a second of its own.
timeval sampleTime(long extraSeconds) { return timeval{1709665629 + extraSeconds, 123456}; }

// Runs each test in a chosen time zone and restores the old one after.
class LogLineTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (_saved.empty()) {
      unsetenv("TZ");
    } else {
      setenv("TZ", _saved.c_str(), 1);
    }
    tzset();
  }

  void useTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) _saved = old;
    setenv("TZ", zone, 1);
    tzset();
  }

  static std::string line(const timeval& time, std::uint64_t threadLogId, const error_id& id, const std::string& text) {
    const zarn_logger_tsd_data thread(threadLogId);
    bex::log_stream_buffer buffer;
    buffer.append("left over");
    buildLogLine(buffer, time, thread.header(id.level), id, text.data(), text.size());
    return std::string(reinterpret_cast<const char*>(buffer.data()), buffer.length());
  }

 private:
  std::string _saved;
};

TEST_F(LogLineTest, LocalTimeWithOffset) {
  useTimeZone("EST5");
  EXPECT_EQ(line(sampleTime(0), 3, error_id(bex::ll_info, 0x00, 27), "Enlisted new thread ppid(100) pid(104) tid(7)\n"),
            "2024-03-05T14:07:09.123456-05:00 [3] info: 00-0027 Enlisted new thread ppid(100) pid(104) tid(7)\n");
}

TEST_F(LogLineTest, PositiveOffsetWithMinutes) {
  useTimeZone("IST-5:30");
  EXPECT_EQ(line(sampleTime(10), 1, error_id(bex::ll_warning, 0x1D, 52), "x\n"),
            "2024-03-06T00:37:19.123456+05:30 [1] warning: 1D-0052 x\n");
}

TEST_F(LogLineTest, NoOffsetAtUtc) {
  useTimeZone("UTC0");
  EXPECT_EQ(line(sampleTime(20), 12, error_id(bex::ll_critical, 0x0A, 7), "text\n"),
            "2024-03-05T19:07:29.123456 [12] critical: 0A-0007 text\n");
}

TEST_F(LogLineTest, LevelNamesAndIdentifiers) {
  useTimeZone("UTC0");
  const std::string stamp = "2024-03-05T19:07:39.123456";
  struct Case {
    error_id id;
    const char* header;
  };
  const Case cases[] = {
      {error_id(0, 0x00, 0), " [7] none: 00-0000 "},
      {error_id(bex::ll_developer, 0x00, 1), " [7] developer: 00-0001 "},
      {error_id(bex::ll_trace, 0x00, 1), " [7] trace: 00-0001 "},
      {error_id(bex::ll_stats, 0x00, 1), " [7] stats: 00-0001 "},
      {error_id(bex::ll_debug, 0x00, 1), " [7] info: 00-0001 "},
      {error_id(bex::ll_warning, 0x24, 9999), " [7] warning: 24-9999 "},
      {error_id(bex::ll_error, 0x1D, 12345), " [7] error: 1DB12345 "},
      {error_id(bex::ll_critical, 0x2C, 10000), " [7] critical: 2CB10000 "},
      {error_id(bex::ll_emergency, 0xFF, 12), " [7] emergency: FF-0012 "},
  };
  for (const auto& c : cases) EXPECT_EQ(line(sampleTime(30), 7, c.id, ""), stamp + c.header);
}

TEST_F(LogLineTest, TextIsWrittenUnchangedAfterOneHeader) {
  useTimeZone("UTC0");
  EXPECT_EQ(line(sampleTime(40), 123456789, error_id(bex::ll_info, 0x01, 1), "one\ntwo\r\nthree"),
            "2024-03-05T19:07:49.123456 [123456789] info: 01-0001 one\ntwo\r\nthree");
}

}  // namespace
