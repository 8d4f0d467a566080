#include "zarn/core/zarn_shortest_double_text.h"

#include <gtest/gtest.h>
#include <rapidjson/internal/dtoa.h>

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <memory>
#include <random>
#include <string>

namespace zarn::number_detail {
namespace {

std::string shortestText(double value) {
  // Exactly the promised room, so that a longer write is caught by the address sanitizer.
  auto out = std::make_unique<char[]>(shortest_double_text_max);
  const uint32_t length = writeShortestDoubleText(value, out.get());
  EXPECT_LE(length, shortest_double_text_max);
  return std::string(out.get(), length);
}

struct text_case {
  double value;
  const char* text;
};

TEST(ShortestDoubleText, LaysOutEachMagnitudeRange) {
  const text_case cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1"},
      {-2.0, "-2"},
      {1e20, "100000000000000000000"},
      {123456789012345678e3, "123456789012345680000"},
      {1e21, "1e21"},
      {12.34, "12.34"},
      {0.1, "0.1"},
      {0.001234, "0.001234"},
      {1e-6, "0.000001"},
      {1e-7, "1e-7"},
      {1e30, "1e30"},
      {1.234e33, "1.234e33"},
      {-1.5e-300, "-1.5e-300"},
      {DBL_MAX, "1.7976931348623157e308"},
      {-DBL_MIN, "-2.2250738585072014e-308"},
      {4.9406564584124654e-324, "5e-324"},
      // The longest text: sign, "0.", five zeros and seventeen digits (Grisu2's, which read back
      // exactly but are not always the closest).
      {-1.2345678901234567e-6, "-0.0000012345678901234568"},
  };
  for (const text_case& c : cases) {
    EXPECT_EQ(shortestText(c.value), c.text) << c.text;
  }
}

// RapidJSON lays Grisu2's digits out the same way except that it appends ".0" to whole numbers.
std::string rapidJsonText(double value) {
  char text[32];
  std::string written(text, rapidjson::internal::dtoa(value, text));
  const bool whole = written.find('e') == std::string::npos && written.size() > 2 &&
                     written.compare(written.size() - 2, 2, ".0") == 0 && written.find('.') == written.size() - 2 &&
                     std::fabs(value) >= 1;
  return whole ? written.substr(0, written.size() - 2) : written;
}

TEST(ShortestDoubleText, RandomDoublesMatchGrisu2AndReadBack) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 200000; ++i) {
    const double value = std::bit_cast<double>(random());
    if (!std::isfinite(value)) {
      continue;
    }
    const std::string text = shortestText(value);
    ASSERT_EQ(text, rapidJsonText(value));
    double readBack = 0;
    std::from_chars(text.data(), text.data() + text.size(), readBack);
    ASSERT_EQ(std::bit_cast<uint64_t>(readBack), std::bit_cast<uint64_t>(value)) << text;
  }
}

}  // namespace
}  // namespace zarn::number_detail
