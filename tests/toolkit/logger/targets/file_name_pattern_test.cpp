#include "toolkit/logger/targets/file_name_pattern.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/toolkit/logger/targets/target_test_support.h"
#include "tests/toolkit/util/scoped_time_zone.h"

namespace {

using bex::_file_logger_detail::expandFileNamePattern;
using bex::_file_logger_detail::no_rotation_threshold;
using bex::_file_logger_detail::readFileTargetSettings;
using bex::test::settingsOf;

constexpr std::time_t march_5_2024_14_03_07_utc = 1709647387;

TEST(FileNamePatternTest, ThresholdAndDefaultPattern) {
  struct threshold_case {
    const char* threshold;  // null: no setting
    std::uint64_t bytes;
    const char* mask;
  };
  const threshold_case cases[] = {
      {nullptr, no_rotation_threshold, "plain"},
      {"", no_rotation_threshold, "plain"},
      {"10X", no_rotation_threshold, "plain"},
      {"ten", no_rotation_threshold, "plain"},
      {"0", 0, "counted"},
      {"10MB", 10485760, "counted"},
      {"1.5G", 1610612736, "counted"},
      {"512k", 524288, "counted"},
      {"2T", 2199023255552ull, "counted"},
  };
  for (const threshold_case& c : cases) {
    const auto settings = c.threshold ? settingsOf({{"RotationThreshold", c.threshold}}) : settingsOf({});
    const auto files = readFileTargetSettings(settings, "plain", "counted");
    EXPECT_EQ(files.rotationThreshold, c.bytes) << (c.threshold ? c.threshold : "(none)");
    EXPECT_STREQ(files.fileNameMask.c_str(), c.mask) << (c.threshold ? c.threshold : "(none)");
  }
  // A configured name is used unchanged, threshold or not.
  const auto named =
      readFileTargetSettings(settingsOf({{"FileName", "server.log"}, {"RotationThreshold", "1K"}}), "plain", "counted");
  EXPECT_STREQ(named.fileNameMask.c_str(), "server.log");
  EXPECT_EQ(named.rotationThreshold, 1024u);
}

TEST(FileNamePatternTest, ExpandsTimeFieldsAndTheRotationCount) {
  bex::testing::scoped_time_zone utc("UTC0");
  struct name_case {
    const char* mask;
    std::uint64_t count;
    const char* name;
  };
  const name_case cases[] = {
      {"%Y-%m-%dT%H:%M:%S-%n.log", 0, "2024-03-05T14:03:07-00000.log"},
      {"%Y-%m-%dT%H:%M:%S-%n.log", 42, "2024-03-05T14:03:07-00042.log"},
      {"%Y-%m-%dT%H:%M:%S-%n.log", 100000, "2024-03-05T14:03:07-100000.log"},
      {"%Y-%m-%dT%H:%M:%S.log", 7, "2024-03-05T14:03:07.log"},
      {"logs/%n/%H%M-%n.log", 3, "logs/00003/1403-00003.log"},
      {"server.log", 9, "server.log"},
      {"100%%.log", 0, "100%.log"},
  };
  for (const name_case& c : cases) {
    EXPECT_STREQ(expandFileNamePattern(c.mask, c.count, march_5_2024_14_03_07_utc).c_str(), c.name) << c.mask;
  }
}

TEST(FileNamePatternTest, UsesLocalTime) {
  bex::testing::scoped_time_zone eastern("EST5");
  EXPECT_STREQ(expandFileNamePattern("%H:%M:%S", 0, march_5_2024_14_03_07_utc).c_str(), "09:03:07");
}

TEST(FileNamePatternTest, AnExpansionBeyond4095CharactersGivesNoName) {
  EXPECT_TRUE(expandFileNamePattern(std::string(4096, 'x').c_str(), 0, march_5_2024_14_03_07_utc).empty());
  EXPECT_EQ(expandFileNamePattern(std::string(4095, 'x').c_str(), 0, march_5_2024_14_03_07_utc).length(), 4095u);
}

}  // namespace
