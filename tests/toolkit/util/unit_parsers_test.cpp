#include "toolkit/util/unit_parsers.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using namespace bex::string_utils;

constexpr std::uint64_t untouched = 777;

TEST(SizeAsString, LargestBinaryUnitTruncated) {
  const struct {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0B"},
      {1, "1B"},
      {1023, "1023B"},
      {1024, "1KB"},
      {1536, "1KB"},
      {1048575, "1023KB"},
      {1048576, "1MB"},
      {5242880, "5MB"},
      {1073741824, "1GB"},
      {1099511627776ULL, "1TB"},
      {1125899906842623ULL, "1023TB"},
      {1125899906842624ULL, "1PB"},
      {18446744073709551615ULL, "16383PB"},
  };
  for (const auto& c : cases) EXPECT_STREQ(sizeAsString(c.bytes).c_str(), c.text) << c.bytes;
}

struct unsigned_case {
  const char* text;
  bool ok;
  std::uint64_t value;
};

TEST(UnitParsers, Time) {
  const unsigned_case cases[] = {
      {"10s", true, 10000000000ULL},
      {"100ms", true, 100000000ULL},
      {"1m", true, 60000000000ULL},
      {"1M", true, 60000000000ULL},
      {"1min", true, 1000000ULL},
      {"1.5h", true, 5400000000000ULL},
      {"5 s", true, 5000000000ULL},
      {"5 seconds ", true, 5000000000ULL},
      {"2d", true, 172800000000000ULL},
      {"1w", true, 604800000000000ULL},
      {"3u", true, 3000ULL},
      {"7n", true, 7ULL},
      {"213503d", true, 18446659200000000000ULL},
      {" 5 s", false, 0},
      {"10", false, 0},
      {"10 ", false, 0},
      {"10x", false, 0},
      {"-1s", false, 0},
      {"", false, 0},
      {"s", false, 0},
      {"1.2.3s", false, 0},
      {"99999999999w", true, UINT64_MAX},
      {"213504d", true, UINT64_MAX},
  };
  for (const auto& c : cases) {
    std::uint64_t out = untouched;
    EXPECT_EQ(getNumericTimeConstant(zarn::zarn_string(c.text), out), c.ok) << c.text;
    EXPECT_EQ(out, c.ok ? c.value : untouched) << c.text;
  }
}

// The view form reads exactly the characters it is given, not up to a NUL.
TEST(UnitParsers, TimeFromAViewStopsAtItsLength) {
  const char text[] = {'5', 's', 'X', '1', '0', '0', ' ', 'm', 's', ' '};
  std::uint64_t out = untouched;
  EXPECT_TRUE(getNumericTimeConstant(text, 2, out));
  EXPECT_EQ(out, 5000000000u);
  EXPECT_FALSE(getNumericTimeConstant(text + 3, 3, out));
  EXPECT_TRUE(getNumericTimeConstant(text + 3, 7, out));
  EXPECT_EQ(out, 100000000u);
}

TEST(UnitParsers, Bytes) {
  const unsigned_case cases[] = {
      {"10MB", true, 10485760ULL},
      {"10", true, 10ULL},
      {"1.5k", true, 1536ULL},
      {"2 KB", true, 2048ULL},
      {"1g", true, 1073741824ULL},
      {"1T", true, 1099511627776ULL},
      {"1.9", true, 1ULL},
      {"16777215T", true, 18446742974197923840ULL},
      {"10B", false, 0},
      {"MB", false, 0},
      {"", false, 0},
      {"16777216T", true, UINT64_MAX},
      {"18446744073709551616", false, 0},
      {"99999999999999999999999", false, 0},
  };
  for (const auto& c : cases) {
    std::uint64_t out = untouched;
    EXPECT_EQ(getNumericByteConstant(zarn::zarn_string(c.text), out), c.ok) << c.text;
    EXPECT_EQ(out, c.ok ? c.value : untouched) << c.text;
  }
}

struct double_case {
  const char* text;
  bool ok;
  double value;
};

TEST(UnitParsers, Percent) {
  const double_case cases[] = {
      {"50%", true, 0.5}, {"50 percent", true, 0.5}, {"50 PerCent", true, 0.5}, {"50", true, 0.5},
      {"0.5", true, 0.5}, {"1", true, 0.01},         {"-5%", true, -0.05},      {"50%abc", true, 0.5},
      {"50p", false, 0},  {"50 percents", false, 0}, {"50x", false, 0},         {"%", false, 0},
      {"", false, 0},     {"5-3%", false, 0},
  };
  for (const auto& c : cases) {
    double out = 7.0;
    EXPECT_EQ(getNumericPercentConstant(zarn::zarn_string(c.text), out), c.ok) << c.text;
    EXPECT_EQ(out, c.ok ? c.value : 7.0) << c.text;
  }
}

TEST(UnitParsers, Multiplier) {
  const double_case cases[] = {
      {"2x", true, 2.0}, {"1.5X", true, 1.5}, {"3x junk", true, 3.0}, {"2 x", true, 2.0},
      {"2", false, 0},   {"x2", false, 0},    {"ax", false, 0},       {"", false, 0},
  };
  for (const auto& c : cases) {
    double out = 7.0;
    EXPECT_EQ(getNumericMultiplierConstant(zarn::zarn_string(c.text), out), c.ok) << c.text;
    EXPECT_EQ(out, c.ok ? c.value : 7.0) << c.text;
  }
}

}  // namespace
