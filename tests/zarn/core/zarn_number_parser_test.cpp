#include "zarn/core/zarn_number_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace zarn {
namespace {

using state_t = zarn_number_parse_state;

struct parse_result {
  uint64_t kind = 0;
  uint64_t value = 0;
  uint32_t length = 0;
  uint32_t bufferUsed = 0;
  std::string text;

  double doubleValue() const { return std::bit_cast<double>(value); }
};

// Runs the parser over `input` in a heap block of exactly the characters it may read, with a
// buffer of exactly the promised size, so that the address sanitizer catches any read or write
// beyond them. With a terminator the block is the input and the terminator, read by the one-argument
// form; without, the block is the input alone, read by the bounded form. Checks the buffer rules
// every answer must keep.
std::optional<parse_result> runParser(std::string_view input, std::optional<char> terminator) {
  const size_t size = input.size() + (terminator ? 1 : 0);
  auto block = std::make_unique<char[]>(std::max<size_t>(size, 1));
  std::memcpy(block.get(), input.data(), input.size());
  if (terminator) {
    block[input.size()] = *terminator;
  }
  auto buffer = std::make_unique<char[]>(state_t::buffer_size);

  state_t state{};
  state.input = block.get();
  state.text = block.get();
  state.buffer = buffer.get();
  const char* end = terminator ? zarn_number_parser::parse(state) : zarn_number_parser::parse(state, input.size());
  if (end == nullptr) {
    return std::nullopt;
  }
  const char* numberEnd = state.input + state.length;
  EXPECT_EQ(end, terminator ? numberEnd : state.input + input.size());
  EXPECT_LE(state.bufferUsed, state_t::buffer_size);
  if (state.bufferUsed == 0) {
    EXPECT_GE(state.text, state.input);
    EXPECT_LE(state.text + state.textLength, numberEnd);
  } else {
    EXPECT_EQ(state.text, state.buffer);
    EXPECT_EQ(state.textLength, state.bufferUsed);
  }
  return parse_result{state.kind, state.value, state.length, state.bufferUsed,
                      std::string(state.text, state.textLength)};
}

std::optional<parse_result> parseToken(std::string_view input, char terminator = ' ') {
  return runParser(input, terminator);
}

std::optional<parse_result> parseBounded(std::string_view input) { return runParser(input, std::nullopt); }

parse_result parseValid(std::string_view input) {
  std::optional<parse_result> result = parseToken(input);
  if (!result) {
    ADD_FAILURE() << "rejected: " << input;
    return {};
  }
  EXPECT_EQ(result->length, input.size()) << input;
  return *result;
}

// The value the standard library reads, with the infinities and zeros that it reports only as
// out of range filled in.
double referenceValue(std::string_view token) {
  double value = 0;
  const std::from_chars_result result = std::from_chars(token.data(), token.data() + token.size(), value);
  EXPECT_EQ(result.ptr, token.data() + token.size()) << token;
  if (result.ec == std::errc::result_out_of_range) {
    value = std::strtod(std::string(token).c_str(), nullptr);
  }
  return value;
}

// ---------------------------------------------------------------- integers

struct integer_case {
  const char* input;
  uint64_t kind;
  uint64_t value;  // not checked for kind 4
  const char* text;
};

TEST(NumberParserIntegers, KindsAtTheSixtyFourBitBoundaries) {
  constexpr uint64_t min_int64 = uint64_t{1} << 63;
  const integer_case cases[] = {
      {"0", state_t::kind_signed, 0, "0"},
      {"-0", state_t::kind_signed, 0, "0"},
      {"123", state_t::kind_signed, 123, "123"},
      {"-1", state_t::kind_signed, static_cast<uint64_t>(-1), "-1"},
      {"9223372036854775807", state_t::kind_signed, min_int64 - 1, "9223372036854775807"},
      {"9223372036854775808", state_t::kind_unsigned, min_int64, "9223372036854775808"},
      {"9999999999999999999", state_t::kind_unsigned, 9999999999999999999u, "9999999999999999999"},
      {"10000000000000000000", state_t::kind_unsigned, 10000000000000000000u, "10000000000000000000"},
      {"18446744073709551615", state_t::kind_unsigned, UINT64_MAX, "18446744073709551615"},
      {"18446744073709551616", state_t::kind_big_integer, 0, "18446744073709551616"},
      {"30000000000000000000", state_t::kind_big_integer, 0, "30000000000000000000"},
      {"99999999999999999999", state_t::kind_big_integer, 0, "99999999999999999999"},
      {"123456789012345678901234567890", state_t::kind_big_integer, 0, "123456789012345678901234567890"},
      {"-9223372036854775807", state_t::kind_signed, static_cast<uint64_t>(-INT64_MAX), "-9223372036854775807"},
      {"-9223372036854775808", state_t::kind_signed, min_int64, "-9223372036854775808"},
      {"-9223372036854775809", state_t::kind_big_integer, 0, "-9223372036854775809"},
      {"-9999999999999999999", state_t::kind_big_integer, 0, "-9999999999999999999"},
      {"-18446744073709551615", state_t::kind_big_integer, 0, "-18446744073709551615"},
      {"-18446744073709551616", state_t::kind_big_integer, 0, "-18446744073709551616"},
  };
  for (const integer_case& c : cases) {
    SCOPED_TRACE(c.input);
    const parse_result r = parseValid(c.input);
    EXPECT_EQ(r.kind, c.kind);
    if (c.kind != state_t::kind_big_integer) {
      EXPECT_EQ(r.value, c.value);
    }
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.bufferUsed, 0u);
  }
}

// ---------------------------------------------------------------- grammar

TEST(NumberParserGrammar, RejectsWhatJsonDoesNotAllow) {
  const char* cases[] = {
      "01", "-01", "00",  "-",    "-a",    "--1", "+1",       "1.",        "-1.", "1.e5", ".5", "-.5",
      "1e", "1e+", "1e-", "1.5E", "1.5E+", "1ex", "Infinity", "-Infinity", "NaN", "",     " 1", "x1",
  };
  for (const char* input : cases) {
    EXPECT_FALSE(parseToken(input).has_value()) << '"' << input << '"';
  }
}

struct stop_case {
  const char* input;
  uint32_t length;
};

TEST(NumberParserGrammar, NumberEndsAtTheFirstCharacterThatCannotContinueIt) {
  const stop_case cases[] = {
      {"1.5x", 3},  {"0x10", 1},  {"12,", 2}, {"1e5]", 3}, {"-0}", 2},   {"1.5.3", 3},   {"1e5e3", 3}, {"123abc", 3},
      {"1E+2 ", 4}, {"0.0-1", 3}, {"5\"", 1}, {"7\0", 1},  {"1e-7x", 4}, {"2.5E3,4", 5}, {"0e0.5", 3}, {"42\t", 2},
  };
  for (const stop_case& c : cases) {
    SCOPED_TRACE(c.input);
    // The character after the number is its own terminator here.
    const std::string_view text(c.input, c.length);
    const std::optional<parse_result> r = parseToken(text, c.input[c.length]);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->length, c.length);
  }
}

TEST(NumberParserGrammar, ExponentDigitsBeyondTheCountingLimitAreConsumed) {
  const std::string huge = "1e" + std::string(40, '9');
  const parse_result big = parseValid(huge);
  EXPECT_EQ(big.doubleValue(), HUGE_VAL);
  EXPECT_EQ(big.text, huge);

  const std::string tiny = "1e-" + std::string(40, '9');
  EXPECT_EQ(parseValid(tiny).doubleValue(), 0.0);

  // Leading zeros of an exponent do not count towards the limit.
  const std::string padded = "1.5e" + std::string(30, '0') + "2";
  const parse_result r = parseValid(padded);
  EXPECT_EQ(r.doubleValue(), 150.0);
  EXPECT_EQ(r.text, "150");
}

// ---------------------------------------------------------------- doubles and their texts

struct double_case {
  const char* input;
  double value;
  const char* text;
  bool inBuffer;
};

TEST(NumberParserDoubles, ValuesAndCanonicalTexts) {
  const double_case cases[] = {
      // A fraction alone keeps the token, without the fraction when it is all zeros.
      {"1.000", 1.0, "1", false},
      {"1.50", 1.5, "1.50", false},
      {"-2.0", -2.0, "-2", false},
      {"123.45", 123.45, "123.45", false},
      // Exponent forms are written plainly when that takes at most 20 characters.
      {"1.5e2", 150.0, "150", true},
      {"-1.5e2", -150.0, "-150", true},
      {"15e-1", 1.5, "1.5", true},
      {"5e-3", 0.005, "0.005", true},
      {"0.05e3", 50.0, "50", true},
      {"0.005e2", 0.5, "0.5", true},
      {"1.50E+0", 1.5, "1.50", true},
      {"1e19", 1e19, "10000000000000000000", true},
      {"-1e19", -1e19, "-10000000000000000000", true},
      {"1.5e-17", 1.5e-17, "0.000000000000000015", true},
      {"12345678901234567890e0", 12345678901234567890.0, "12345678901234567890", true},
      // ... and stay as written when longer.
      {"1e20", 1e20, "1e20", false},
      {"1.5e-18", 1.5e-18, "1.5e-18", false},
      {"1.0e30", 1e30, "1.0e30", false},
      {"6.02214076e23", 6.02214076e23, "6.02214076e23", false},
      {"1.602176634e-19", 1.602176634e-19, "1.602176634e-19", false},
      // Exact values of 17 to 19 digits with a small negative exponent, a common form of
      // fixed-point output: the tables decide them, so they take the texts of their forms.
      {"1.0000000000000000", 1.0, "1", false},
      {"-2.0000000000000000", -2.0, "-2", false},
      {"123.0000000000000000", 123.0, "123", false},
      {"1.5000000000000000e1", 15.0, "15.000000000000000", true},
      {"25.000000000000000e-1", 2.5, "2.5000000000000000", true},
      {"1.000000000000000000e2", 100.0, "100.0000000000000000", true},
      // Every digit zero: never a sign.
      {"-0.0", -0.0, "0", false},
      {"-0.000", -0.0, "0", false},
      {"-0e5", -0.0, "0e5", false},
      {"0e5", 0.0, "0e5", false},
      {"-0.0e-400", -0.0, "0.0e-400", false},
      {"-0.00000000000000000000e999", -0.0, "0.00000000000000000000e999", false},
      {"-0.000000000000000000000", -0.0, "0", false},
      // Beyond the range of doubles: converted by the fallback; short tokens keep their text.
      {"1e400", HUGE_VAL, "1e400", false},
      {"-1e400", -HUGE_VAL, "-1e400", false},
      {"1e-400", 0.0, "1e-400", false},
      {"-1e-400", -0.0, "-1e-400", false},
      {"1.7976931348623157e308", DBL_MAX, "1.7976931348623157e308", false},
      {"1.7976931348623159e308", HUGE_VAL, "1.7976931348623159e308", false},
      // Long tokens: the path that computed the value decides. A long digit span, a long
      // negative-exponent plain form, an overflowing mantissa or an exponent beyond the table
      // send them to the fallback, which writes the shortest digits (Grisu2's, which read back
      // exactly but are not always the closest ones).
      {"4.9406564584124654e-324", 4.9406564584124654e-324, "5e-324", true},
      {"2.4703282292062328e-324", 4.9406564584124654e-324, "5e-324", true},
      {"2.4703282292062327e-324", 0.0, "0.0", true},
      {"1.2345678901234567890", 1.2345678901234567, "1.2345678901234568", true},
      {"0.1000000000000000000000000001", 0.1, "0.1", true},
      {"0.12345678901234567890", 0.12345678901234568, "0.12345678901234568", true},
      {"1.0000000000000000e-30", 1e-30, "1e-30", true},
      {"-1.0000000000000000000000000", -1.0, "-1", true},
      {"99999999999999999999e0", 1e20, "100000000000000000000", true},
      {"3000000000000000000.0", 3e18, "3000000000000000000", true},
      {"1234567890123456789012345678.9", 1.2345678901234569e27, "1.2345678901234569e27", true},
      {"0.00000000000000000000001e-300", 1e-323, "1e-323", true},
      {"-1.00000000000000000000e-400", -0.0, "-0.0", true},
      {"1.00000000000000000000e307", 1e307, "1e307", true},
      // An exact tie the tables cannot break goes to the fallback too, and a short token keeps
      // its text even where the plain form would be short.
      {"9007199254740993e0000", 9007199254740992.0, "9007199254740992", true},
      {"9007199254740993e0", 9007199254740992.0, "9007199254740993e0", false},
      {"90071992547409930e-1", 9007199254740992.0, "90071992547409930e-1", false},
      // A tie that rounding up breaks to even is decided by the tables.
      {"9007199254740995e0", 9007199254740996.0, "9007199254740995", true},
      {"90071992547409950e-1", 9007199254740996.0, "9007199254740995.0", true},
      // Infinity has no number text: the token stays.
      {"1000000000000000000000e400", HUGE_VAL, "1000000000000000000000e400", false},
      // Long tokens the tables convert keep the token.
      {"0.000000000000000000001234", 1.234e-21, "0.000000000000000000001234", false},
      {"1.2345678901234567e100", 1.2345678901234567e100, "1.2345678901234567e100", false},
      {"0.0000000000000000000000000000000001e5", 1e-29, "0.0000000000000000000000000000000001e5", false},
  };
  for (const double_case& c : cases) {
    SCOPED_TRACE(c.input);
    const parse_result r = parseValid(c.input);
    EXPECT_EQ(r.kind, state_t::kind_double);
    EXPECT_EQ(r.value, std::bit_cast<uint64_t>(c.value)) << r.doubleValue();
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.bufferUsed != 0, c.inBuffer);
  }
}

TEST(NumberParserDoubles, LongSubnormalWrittenPlainlyGetsTheShortestText) {
  // Enough leading zeros keep the digit span short, so the tables are tried; their result is
  // subnormal, which they leave to the fallback.
  const std::string input = "0." + std::string(309, '0') + "1";
  const parse_result r = parseValid(input);
  EXPECT_EQ(r.doubleValue(), 1e-310);
  EXPECT_EQ(r.text, "1e-310");
}

TEST(NumberParserDoubles, VeryLongMantissaIsCorrectlyRounded) {
  // The decimal expansion of the midpoint between 1 and the next double, then one more digit:
  // only the digit after two thousand zeros decides that it rounds up.
  const std::string half = "1.00000000000000011102230246251565404236316680908203125";
  EXPECT_EQ(parseValid(half).doubleValue(), 1.0);
  const std::string above = half + std::string(2000, '0') + "1";
  const parse_result r = parseValid(above);
  EXPECT_EQ(r.doubleValue(), std::nextafter(1.0, 2.0));
  EXPECT_EQ(r.text, "1.0000000000000003");
}

// ---------------------------------------------------------------- random differential

class NumberParserDifferential : public ::testing::Test {
 protected:
  // Checks one token against the standard library: value bit for bit, and a canonical text that
  // reads back as the same number.
  void check(const std::string& token) {
    SCOPED_TRACE(token);
    const std::optional<parse_result> r = parseToken(token, ',');
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(r->length, token.size());
    // The bounded form reads the same number to the same answer, touching nothing after it.
    const std::optional<parse_result> bounded = parseBounded(token);
    ASSERT_TRUE(bounded.has_value());
    EXPECT_EQ(bounded->kind, r->kind);
    EXPECT_EQ(bounded->value, r->value);
    EXPECT_EQ(bounded->text, r->text);
    if (r->kind != state_t::kind_double) {
      return;
    }
    const double expected = referenceValue(token);
    ASSERT_EQ(r->value, std::bit_cast<uint64_t>(expected)) << r->doubleValue() << " vs " << expected;
    if (std::isfinite(expected)) {
      const double fromText = referenceValue(r->text);
      EXPECT_EQ(fromText, expected) << "text " << r->text;
    }
    ++checked_;
  }

  double randomFiniteDouble() {
    for (;;) {
      const double value = std::bit_cast<double>(random_());
      if (std::isfinite(value)) {
        return value;
      }
    }
  }

  std::string formatted(double value, std::chars_format format, int precision) {
    char text[512];
    const std::to_chars_result result = std::to_chars(text, text + sizeof text, value, format, precision);
    EXPECT_EQ(result.ec, std::errc());
    return std::string(text, result.ptr);
  }

  std::string shortest(double value) {
    char text[64];
    const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
  }

  // A token of random digits with a random point position and exponent: many digits, all
  // magnitudes, and the forms JSON allows.
  std::string randomDecimal() {
    std::string token = random_() % 2 ? "-" : "";
    const int digits = 1 + static_cast<int>(random_() % 30);
    const int integerDigits = static_cast<int>(random_() % (digits + 1));
    if (integerDigits == 0) {
      token += "0";
    }
    for (int i = 0; i < digits; ++i) {
      if (i == integerDigits) {
        token += '.';
      }
      const bool leading = i == 0 && integerDigits > 0;
      token += static_cast<char>('0' + (leading ? 1 + random_() % 9 : random_() % 10));
    }
    if (integerDigits == digits || random_() % 2) {
      token += random_() % 2 ? "e" : "E";
      const int64_t exponent = static_cast<int64_t>(random_() % 700) - 350;
      token += exponent < 0 ? "-" : (random_() % 2 ? "+" : "");
      token += std::to_string(exponent < 0 ? -exponent : exponent);
    }
    return token;
  }

  // The exact decimal expansion of the point half-way between `value` and the next double up.
  std::string halfway(double value) {
    const long double middle =
        (static_cast<long double>(value) + static_cast<long double>(std::nextafter(value, HUGE_VAL))) / 2;
    char text[1200];
    std::snprintf(text, sizeof text, "%.800Le", middle);
    std::string token(text);
    const size_t exponent = token.find('e');
    std::string mantissa = token.substr(0, exponent);
    mantissa.erase(mantissa.find_last_not_of('0') + 1);
    if (mantissa.back() == '.') {
      mantissa += '0';
    }
    return mantissa + token.substr(exponent);
  }

  std::mt19937_64 random_{20240611};
  int checked_ = 0;
};

TEST_F(NumberParserDifferential, RandomDoublesInManyWrittenForms) {
  for (int i = 0; i < 20000; ++i) {
    const double value = randomFiniteDouble();
    check(shortest(value));
    check(formatted(value, std::chars_format::scientific, 16));
    check(formatted(value, std::chars_format::scientific, 25 + static_cast<int>(random_() % 15)));
    check(formatted(value, std::chars_format::general, 1 + static_cast<int>(random_() % 19)));
    if (std::fabs(value) < 1e25 && std::fabs(value) > 1e-25) {
      check(formatted(value, std::chars_format::fixed, 1 + static_cast<int>(random_() % 30)));
    }
  }
  EXPECT_GT(checked_, 70000);
}

TEST_F(NumberParserDifferential, RandomDecimalTokens) {
  for (int i = 0; i < 100000; ++i) {
    check(randomDecimal());
  }
}

TEST_F(NumberParserDifferential, SubnormalsAndNearOverflow) {
  for (int i = 0; i < 5000; ++i) {
    const double subnormal = std::bit_cast<double>(random_() & 0x800FFFFFFFFFFFFFu);
    check(shortest(subnormal));
    check(formatted(subnormal, std::chars_format::scientific, 20));
    check(formatted(subnormal, std::chars_format::fixed, 330));

    const double large = std::bit_cast<double>((random_() & 0x800FFFFFFFFFFFFFu) | (uint64_t{0x7FE} << 52));
    check(shortest(large));
    check(formatted(large, std::chars_format::scientific, 18));
    check(formatted(large, std::chars_format::fixed, 1));
  }
  check("1.797693134862315807e308");
  check("1.797693134862315808e308");
  check("2.2250738585072011e-308");
  check("2.2250738585072012e-308");
}

TEST_F(NumberParserDifferential, ExactTiesRoundToEven) {
  for (int i = 0; i < 5000; ++i) {
    const double value = std::fabs(randomFiniteDouble());
    if (value < DBL_MAX) {
      check(halfway(value));
    }
  }
  // Ties within the range where 5^q is exact in 64 bits, and just above 2^53.
  check("9007199254740993");
  check("9007199254740993.0");
  check("9007199254740995e0");
  check("90071992547409930e-1");
  check("1.8014398509481985e16");
}

// ---------------------------------------------------------------- bounded form

TEST(NumberParserBounded, WholeAvailableRangeMustBeTheNumberAndWhiteSpace) {
  EXPECT_TRUE(parseBounded("12  ").has_value());
  EXPECT_FALSE(parseBounded("12 x").has_value());
  EXPECT_TRUE(parseBounded("12\t\r\n").has_value());
  EXPECT_FALSE(parseBounded("12,").has_value());
  EXPECT_FALSE(parseBounded("").has_value());

  // The number may run to the very end; nothing past it is read.
  const std::optional<parse_result> whole = parseBounded("123");
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole->value, 123u);
  EXPECT_EQ(whole->length, 3u);
  const std::optional<parse_result> rewritten = parseBounded("2.5e1 ");
  ASSERT_TRUE(rewritten.has_value());
  EXPECT_EQ(rewritten->doubleValue(), 25.0);
  EXPECT_EQ(rewritten->text, "25");
  EXPECT_EQ(rewritten->length, 5u);
  EXPECT_FALSE(parseBounded("1.").has_value());
  EXPECT_FALSE(parseBounded("1e").has_value());
  EXPECT_FALSE(parseBounded("-").has_value());
}

}  // namespace
}  // namespace zarn
