#include "toolkit/logger/targets/log_target.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/toolkit/logger/targets/target_test_support.h"

namespace {

using bex::error_id;
using bex::ll_emergency;
using bex::ll_info;
using bex::target_settings;
using namespace bex::test;

// The least a target can be: it keeps the lines its filter passes.
class recording_target final : public bex::_zarn_logger_detail::logger {
 public:
  explicit recording_target(const target_settings& settings) { _commonInit(settings); }

  bool init() override { return true; }
  void shutdown() override {}
  void log(const error_id& id, const char* text, std::size_t length) override {
    if (passesFilter(id)) lines.emplace_back(text, length);
  }
  void rotate() override {}
  void flush() override {}
  bool getConsoleLoggerInfo(bex::console_logging_info& info) override {
    _fillLoggingInfo(info, 42);
    return true;
  }

  std::vector<std::string> lines;
};

class LogTargetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { registerTestIds(); }
};

std::vector<std::string> sortedPieces(const std::string& text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    pieces.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  std::sort(pieces.begin(), pieces.end());
  return pieces;
}

TEST_F(LogTargetTest, LevelSettingsGiveTheMaskAndItsText) {
  struct level_case {
    target_settings settings;
    std::uint32_t mask;
    const char* text;
  };
  const level_case cases[] = {
      {settingsOf({{"Level", "info"}}), 0xFFFFFFF8u, "info,warning,error,critical,emergency"},
      {settingsOf({{"Level", "debug"}}), 0xFFFFFFF8u, "info,warning,error,critical,emergency"},
      {settingsOf({{"Level", "developer"}}), 0xFFFFFFFFu,
       "developer,trace,stats,info,warning,error,critical,emergency"},
      {settingsOf({{"Levels", "trace,error"}}), 0x22u, "trace,error"},
      {settingsOf({{"Level", "emergency"}, {"Levels", "developer"}}), 0xFFFFFF81u, "developer,emergency"},
      {settingsOf({{"Level", "warning"}, {"Levels", "trace"}}), 0xFFFFFFF2u, "trace,warning,error,critical,emergency"},
      {settingsOf({{"Levels", "info, error"}}), 0x08u, "info"},  // the second piece begins with a space
      {settingsOf({{"Levels", ",,stats,,"}}), 0x04u, "stats"},
      {settingsOf({}), 0u, "none"},
      {settingsOf({{"Level", "none"}}), 0u, "none"},
      {settingsOf({{"Level", "Info"}, {"Levels", "bogus"}}), 0u, "none"},
  };
  for (const level_case& c : cases) {
    recording_target target(c.settings);
    EXPECT_EQ(target.levelMask(), c.mask) << c.text;
    bex::console_logging_info info;
    ASSERT_TRUE(target.getConsoleLoggerInfo(info));
    EXPECT_STREQ(info.log_levels.c_str(), c.text);
    for (const error_id& id : level_ids) {
      EXPECT_EQ(target.passesFilter(id), (c.mask & id.level) != 0) << c.text << " level " << int(id.level);
    }
  }
}

TEST_F(LogTargetTest, IdentifierListsAdjustTheLevelFilter) {
  struct filter_case {
    target_settings settings;
    error_id id;
    bool passes;
  };
  const filter_case cases[] = {
      // IncludeErrors adds an identifier below the enabled levels.
      {settingsOf({{"Level", "error"}, {"IncludeErrors", "7A-0002"}}), trace_id, true},
      {settingsOf({{"Level", "error"}, {"IncludeErrors", "7A-0002"}}), developer_id, false},
      // Patterns are regular expressions matched anywhere in the text form.
      {settingsOf({{"IncludeErrors", "7A-000[12]"}}), developer_id, true},
      {settingsOf({{"IncludeErrors", "7A-000[12]"}}), stats_id, false},
      // ExcludeErrors wins over the level and over IncludeErrors.
      {settingsOf({{"Level", "info"}, {"ExcludeErrors", "7A-0006"}}), error_level_id, false},
      {settingsOf({{"Level", "info"}, {"ExcludeErrors", "7A-0006"}}), warning_id, true},
      {settingsOf({{"Level", "developer"}, {"IncludeErrors", "7A-0005"}, {"ExcludeErrors", "7A-0005"}}), warning_id,
       false},
      // Membership ignores the level byte; a level byte of 0 passes only through IncludeErrors.
      {settingsOf({{"Level", "developer"}}), error_id(0, 0x7A, 4), false},
      {settingsOf({{"IncludeErrors", "7A-0004"}}), error_id(0, 0x7A, 4), true},
      {settingsOf({{"Level", "developer"}, {"ExcludeErrors", "7A-0004"}}), error_id(ll_emergency, 0x7A, 4), false},
  };
  for (const filter_case& c : cases) {
    recording_target target(c.settings);
    EXPECT_EQ(target.passesFilter(c.id), c.passes) << c.id.toString().c_str();
  }
}

TEST_F(LogTargetTest, PatternsThatMatchNothingAreNamedOnStandardError) {
  ::testing::internal::CaptureStderr();
  recording_target target(settingsOf({{"IncludeErrors", "ZZ-9999,7A-0001"},
                                      {"ExcludeErrors", "7A-0003,ZZ-8888"},
                                      {"FatalErrors", "ZZ-7777,7A-0008"}}));
  const std::string warnings = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(warnings,
            "Warning: IncludeErrors error number [ZZ-9999] is not defined in the errors registry.\n\n"
            "Warning: ExcludeErrors error number [ZZ-8888] is not defined in the errors registry.\n\n"
            "Warning: FatalErrors error number [ZZ-7777] is not defined in the errors registry.\n\n");
  // The other pieces still apply.
  EXPECT_TRUE(target.includeErrors().contains(developer_id));
  EXPECT_TRUE(target.excludeErrors().contains(stats_id));
  EXPECT_TRUE(target.fatalErrors().contains(emergency_id));
  EXPECT_EQ(target.fatalErrors().size(), 1u);
}

TEST_F(LogTargetTest, InformationHeadDescribesTheTarget) {
  bex::error_manager::registerError(error_id(ll_info, 0x7A, 10000), "target test", "none");
  recording_target target(settingsOf({{"Level", "warning"},
                                      {"IncludeErrors", "7A-0001,7AB10000"},
                                      {"ExcludeErrors", "7A-0007"},
                                      {"FatalErrors", "7A-0008"}}));
  bex::console_logging_info info;
  ASSERT_TRUE(target.getConsoleLoggerInfo(info));
  EXPECT_EQ(info.oid, reinterpret_cast<std::uintptr_t>(&target));
  EXPECT_STREQ(info.log_levels.c_str(), "warning,error,critical,emergency");
  EXPECT_EQ(sortedPieces(info.include_errors.c_str()), (std::vector<std::string>{"7A-0001", "7AB10000"}));
  EXPECT_STREQ(info.exclude_errors.c_str(), "7A-0007");
  EXPECT_EQ(info.bytes_written, 42u);

  recording_target bare(settingsOf({}));
  ASSERT_TRUE(bare.getConsoleLoggerInfo(info));  // a reused record is overwritten
  EXPECT_STREQ(info.include_errors.c_str(), "");
  EXPECT_STREQ(info.exclude_errors.c_str(), "");
  EXPECT_STREQ(info.log_levels.c_str(), "none");

  // The kinds a target does not describe answer false.
  bex::file_logging_info file;
  bex::syslog_logging_info syslog;
  EXPECT_FALSE(target.getFileLoggerInfo(file));
  EXPECT_FALSE(target.getSyslogLoggerInfo(syslog));
}

TEST_F(LogTargetTest, FactoriesLeaveNothingBehindWhenBuildingThrows) {
  struct throwing_target : bex::_zarn_logger_detail::logger {
    explicit throwing_target(int) { throw std::runtime_error("bad settings"); }
    bool init() override { return true; }
    void shutdown() override {}
    void log(const error_id&, const char*, std::size_t) override {}
    void rotate() override {}
    void flush() override {}
  };
  EXPECT_THROW(bex::_zarn_logger_detail::makeTarget<throwing_target>(1), std::runtime_error);

  auto target = bex::_zarn_logger_detail::makeTarget<recording_target>(settingsOf({{"Level", "info"}}));
  EXPECT_EQ(target.use_count(), 1u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(target.get()) % 64, 0u);
}

}  // namespace
