#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "tests/toolkit/logger/recording_target.h"
#include "tests/toolkit/logger/targets/target_test_support.h"
#include "toolkit/logger/zarn_logger.h"
#include "toolkit/util/zarn_string.h"

namespace bex::test {

// A log line taken apart: the timestamp, the thread's log id and what
// follows the thread header ("info: 24-0005 ..."). `ok` is false when the
// line does not have that form.
struct parsed_line {
  bool ok = false;
  std::string stamp;
  std::uint64_t threadLogId = 0;
  std::string rest;
};

// Checks "YYYY-MM-DDThh:mm:ss.ffffff" with an optional "+hh:mm" or "-hh:mm".
inline bool isLogTimestamp(const std::string& stamp) {
  static const std::string form = "0000-00-00T00:00:00.000000";
  static const std::string offset = "+00:00";
  const auto matches = [&stamp](const std::string& pattern, std::size_t at) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      const char c = stamp[at + i];
      const bool ok = pattern[i] == '0'   ? std::isdigit(static_cast<unsigned char>(c)) != 0
                      : pattern[i] == '+' ? c == '+' || c == '-'
                                          : c == pattern[i];
      if (!ok) return false;
    }
    return true;
  };
  if (stamp.size() == form.size()) return matches(form, 0);
  return stamp.size() == form.size() + offset.size() && matches(form, 0) && matches(offset, form.size());
}

inline parsed_line parseLogLine(const std::string& line) {
  parsed_line parsed;
  const std::size_t open = line.find(" [");
  const std::size_t close = line.find("] ", open == std::string::npos ? 0 : open);
  if (open == std::string::npos || close == std::string::npos || close <= open + 2) return parsed;
  parsed.stamp = line.substr(0, open);
  const std::string id = line.substr(open + 2, close - open - 2);
  for (char c : id) {
    if (std::isdigit(static_cast<unsigned char>(c)) == 0) return parsed;
  }
  parsed.threadLogId = std::stoull(id);
  parsed.rest = line.substr(close + 2);
  parsed.ok = isLogTimestamp(parsed.stamp);
  return parsed;
}

// A fresh logger per test, with the "memory" target kind registered, and
// nothing left behind.
class logger_fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    zarn_logger::terminate();
    recording_target::forget();
    zarn_logger::init();
    recording_target::registerFactory();
  }
  void TearDown() override {
    zarn_logger::terminate();
    recording_target::forget();
  }

  // Adds a memory target with `settings` besides its Protocol and returns it.
  static recording_target& addMemoryTarget(std::initializer_list<std::pair<const char*, const char*>> settings) {
    target_settings all = settingsOf(settings);
    all.emplace(zarn::zarn_string("Protocol"), friendly_value("memory"));
    zarn_logger::addTarget(all);
    return *recording_target::all().back();
  }

  // The text of a line after its timestamp and thread header.
  static std::string message(const std::string& line) {
    const std::size_t colon = line.find(": ");
    return colon == std::string::npos ? line : line.substr(colon + 2);
  }
};

}  // namespace bex::test
