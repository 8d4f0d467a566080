#include "zarn/engine/zarn_version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "zarn/engine/zarn_supported_version.h"

namespace {

using zarn::zarn_string;
using zarn::zarn_version;

// Whether `text` has the shape of `pattern`, where '9' stands for any digit.
bool hasShape(const std::string& text, const std::string& pattern) {
  return text.size() == pattern.size() && std::equal(text.begin(), text.end(), pattern.begin(), [](char c, char p) {
           return p == '9' ? std::isdigit(static_cast<unsigned char>(c)) != 0 : c == p;
         });
}

constexpr std::uint64_t packed(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d) {
  return a << 48 | b << 32 | c << 16 | d;
}

TEST(VersionTest, ParsesUpToFourNumbersOfAtMostThreeDigits) {
  struct parse_case {
    const char* text;
    std::uint16_t major, minor, maintenance, patch;
  };
  const parse_case cases[] = {
      {"5.3.6.2", 5, 3, 6, 2},
      {"5.3.6.2.4711.abc0123", 5, 3, 6, 2},
      {"  \t5.3.6.2", 5, 3, 6, 2},
      {"5. 3.6.2", 5, 0, 0, 0},
      {"1000.1.1.1", 100, 0, 0, 0},
      {"5.3", 5, 3, 0, 0},
      {"5.3.x.1", 5, 3, 0, 0},
      {"abc", 1, 0, 0, 0},
      {"", 1, 0, 0, 0},
      {"  ", 1, 0, 0, 0},
      {"999.999.999.999", 999, 999, 999, 999},
      {"0.0.0.0", 0, 0, 0, 0},
      {"5.3.6.2345", 5, 3, 6, 234},
  };
  for (const parse_case& c : cases) {
    SCOPED_TRACE(c.text);
    zarn_version version(zarn_string(c.text));
    EXPECT_EQ(version.majorNumber(), c.major);
    EXPECT_EQ(version.minorNumber(), c.minor);
    EXPECT_EQ(version.maintenanceNumber(), c.maintenance);
    EXPECT_EQ(version.patchNumber(), c.patch);
    EXPECT_EQ(version.value(), packed(c.major, c.minor, c.maintenance, c.patch));
    EXPECT_EQ(version.init(zarn_string(c.text)), version.value()) << "parsing again gives the same value";
  }
}

TEST(VersionTest, ReparsingStartsFromTheDefaultAndVersionsCompareByValue) {
  zarn_version version(zarn_string("5.3.6.2"));
  EXPECT_EQ(version.init(zarn_string("7")), packed(7, 0, 0, 0));
  EXPECT_LT(zarn::zarn_supported_version::minRoutingCommandVersion(), zarn_version(zarn_string("5.3.5.25")));
  EXPECT_LT(zarn_version(zarn_string("5.3.5.25")), zarn::zarn_supported_version::minTransferCommandVersion());
  EXPECT_LT(zarn::zarn_supported_version::minTransferCommandVersion(), zarn_version(zarn_string("5.3.6.2")));
  EXPECT_EQ(zarn::zarn_supported_version::minSupportedVersionString(), zarn_string("5.3.5.25"));
  EXPECT_EQ(zarn_version(zarn_string("5.3.6.2.1.x")), zarn_version(zarn_string("5.3.6.2")));
}

TEST(VersionTest, TheProgramsVersionAndBuildTimeComeFromTheBuild) {
  const std::string text = zarn::zarn_get_version();
  std::vector<std::string> parts;
  for (std::size_t start = 0;;) {
    const std::size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  ASSERT_EQ(parts.size(), 6u) << "four numbers, a build number and a revision: " << text;
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_TRUE(!parts[i].empty() && std::all_of(parts[i].begin(), parts[i].end(), ::isdigit)) << text;
  }
  EXPECT_FALSE(parts[5].empty()) << text;
  EXPECT_EQ(zarn_version::getVersionString(), zarn_string(text.c_str()));
  const std::string buildTime = zarn::zarn_get_build_time();
  EXPECT_TRUE(hasShape(buildTime, "9999-99-99T99:99:99Z")) << buildTime;
  EXPECT_STREQ(zarn_version::getBuildTime(), buildTime.c_str());
  EXPECT_EQ(zarn_version::getDefaultVersionString(), zarn_string("1.0.0.0"));
  EXPECT_EQ(zarn_version::getDefaultVersion().value(), packed(1, 0, 0, 0));
}

}  // namespace
