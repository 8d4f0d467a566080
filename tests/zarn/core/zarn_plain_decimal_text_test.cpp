#include "zarn/core/zarn_plain_decimal_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace zarn::number_detail {
namespace {

constexpr size_t buffer_size = 25;
constexpr int64_t max_plain_length = 20;

std::string plainText(uint64_t mantissa, int64_t decimalExponent, bool negative) {
  // Exactly the promised room, so that a longer write is caught by the address sanitizer.
  auto out = std::make_unique<char[]>(buffer_size);
  const uint32_t length = writePlainDecimal(out.get(), mantissa, decimalExponent, negative);
  EXPECT_LE(length, buffer_size);
  return std::string(out.get(), length);
}

// The same text built the obvious way, from the mantissa's decimal string.
std::string expectedText(uint64_t mantissa, int64_t decimalExponent, bool negative) {
  const std::string digits = std::to_string(mantissa);
  const int64_t beforePoint = static_cast<int64_t>(digits.size()) + decimalExponent;
  std::string text = negative ? "-" : "";
  if (decimalExponent >= 0) {
    return text + digits + std::string(decimalExponent, '0');
  }
  if (beforePoint > 0) {
    return text + digits.substr(0, beforePoint) + "." + digits.substr(beforePoint);
  }
  return text + "0." + std::string(-beforePoint, '0') + digits;
}

int64_t plainLength(uint64_t mantissa, int64_t decimalExponent) {
  return static_cast<int64_t>(expectedText(mantissa, decimalExponent, false).size());
}

TEST(PlainDecimalText, LaysOutEachForm) {
  struct text_case {
    uint64_t mantissa;
    int64_t decimalExponent;
    bool negative;
    const char* text;
  };
  const text_case cases[] = {
      {15, 1, false, "150"},
      {15, -1, false, "1.5"},
      {5, -3, false, "0.005"},
      {5, -3, true, "-0.005"},
      {1, 19, true, "-10000000000000000000"},
      {15, -18, false, "0.000000000000000015"},
      {12345678901234567890u, 0, false, "12345678901234567890"},
      {123456789, -4, true, "-12345.6789"},
  };
  for (const text_case& c : cases) {
    EXPECT_EQ(plainText(c.mantissa, c.decimalExponent, c.negative), c.text) << c.mantissa << "e" << c.decimalExponent;
  }
}

TEST(PlainDecimalText, EveryDigitCountAndExponentThatFits) {
  // Each digit count, with digits that expose a swapped, shifted or dropped position, and
  // every exponent whose plain form has at most 20 characters, both signs.
  std::vector<uint64_t> mantissas;
  uint64_t power = 1;
  for (int digits = 1; digits <= 20; ++digits) {
    mantissas.push_back(power);
    if (digits < 20) {
      mantissas.push_back(power * 10 - 1);
      power *= 10;
    }
  }
  std::mt19937_64 random(7);
  for (int i = 0; i < 400; ++i) {
    mantissas.push_back(1 + random() % (uint64_t{1} << (1 + random() % 63)));
  }
  mantissas.push_back(12345678);
  mantissas.push_back(123456789);
  mantissas.push_back(UINT64_MAX);

  for (uint64_t mantissa : mantissas) {
    for (int64_t decimalExponent = -25; decimalExponent <= 20; ++decimalExponent) {
      if (plainLength(mantissa, decimalExponent) > max_plain_length) {
        continue;
      }
      for (bool negative : {false, true}) {
        ASSERT_EQ(plainText(mantissa, decimalExponent, negative), expectedText(mantissa, decimalExponent, negative))
            << mantissa << "e" << decimalExponent;
      }
    }
  }
}

}  // namespace
}  // namespace zarn::number_detail
