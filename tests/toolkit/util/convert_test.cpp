#include "toolkit/util/convert.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "toolkit/util/string_convert_exceptions.h"

namespace {

using bex::convert::numeric_value;
using bex::convert::toInt;
using bex::convert::toNumeric;
using bex::convert::value_type;

template <typename T>
struct int_case {
  const char* text;
  int result;
  T value;
};

template <typename T>
void expectToInt(const int_case<T>& c) {
  const std::string text(c.text);
  T out = static_cast<T>(99);
  EXPECT_EQ(toInt<0>(text.data(), text.size(), out), c.result) << '"' << text << '"';
  EXPECT_EQ(out, c.result != 0 ? c.value : static_cast<T>(99)) << '"' << text << '"';
}

TEST(ToInt, LongGrammar) {
  const int_case<long> cases[] = {
      {"  -42  ", 1, -42},
      {"0", 2, 0},
      {"-0", 2, 0},
      {"+0", 2, 0},
      {" 0", 2, 0},
      {"0 ", 0, 0},
      {"007", 1, 7},
      {"00", 1, 0},
      {"+", 0, 0},
      {"-", 0, 0},
      {"+ ", 1, 0},
      {"- \t", 1, 0},
      {"   ", 0, 0},
      {"", 0, 0},
      {"1.5", 0, 0},
      {"0.5", 0, 0},
      {"12a", 0, 0},
      {"12 a", 0, 0},
      {"1 2", 0, 0},
      {"+-1", 0, 0},
      {"\f1", 0, 0},
      {"1\f", 0, 0},
      {"\v\r\n\t12\n", 1, 12},
      {"9223372036854775807", 1, 9223372036854775807L},
      {"9223372036854775808", 0, 0},
      {"-9223372036854775808", 1, std::numeric_limits<long>::min()},
      {"-9223372036854775809", 0, 0},
      {"10000000000000000000", 0, 0},
      {"0000000000000000000000001", 0, 0},
  };
  for (const auto& c : cases) expectToInt(c);
}

TEST(ToInt, TargetRanges) {
  const int_case<int> ints[] = {
      {"2147483647", 1, 2147483647}, {"2147483648", 0, 0},  {"-2147483648", 1, std::numeric_limits<int>::min()},
      {"-2147483649", 0, 0},         {"99999999999", 0, 0},
  };
  for (const auto& c : ints) expectToInt(c);
  const int_case<unsigned int> unsigneds[] = {
      {"4294967295", 1, 4294967295U}, {"4294967296", 0, 0}, {"-1", 0, 0}, {"-0", 0, 0}, {"+7", 1, 7},
  };
  for (const auto& c : unsigneds) expectToInt(c);
  const int_case<unsigned long> longs[] = {
      {"18446744073709551615", 1, 18446744073709551615UL},
      {"18446744073709551616", 0, 0},
      {"30000000000000000000", 0, 0},
      {"000000000000000000001", 1, 1},
      {"-1", 0, 0},
  };
  for (const auto& c : longs) expectToInt(c);
}

TEST(ToInt, NullAndHighBytesFail) {
  long out = 5;
  EXPECT_EQ(toInt<0>(nullptr, 3, out), 0);
  for (const char* text : {"\x80", "1\x80", "12\xff", " \xc3\xa9"}) {
    EXPECT_EQ(toInt<0>(text, std::strlen(text), out), 0) << text;
  }
  EXPECT_EQ(out, 5);
  EXPECT_EQ(toInt<0>("12", 1, out), 1);
  EXPECT_EQ(out, 1);
}

struct numeric_case {
  const char* text;
  value_type type;
  double value;  // compared as the kind says
};

void expectNumeric(const numeric_case& c) {
  const std::string text(c.text);
  numeric_value out;
  out._unsigned = 12345;
  const value_type type = toNumeric<0>(text.data(), text.size(), out);
  ASSERT_EQ(type, c.type) << '"' << text << '"';
  switch (type) {
    case bex::convert::value_none:
      EXPECT_EQ(out._unsigned, 12345u) << '"' << text << '"';
      break;
    case bex::convert::value_signed:
      EXPECT_EQ(out._signed, static_cast<std::int64_t>(c.value)) << '"' << text << '"';
      break;
    case bex::convert::value_unsigned:
      EXPECT_EQ(out._unsigned, static_cast<std::uint64_t>(c.value)) << '"' << text << '"';
      break;
    case bex::convert::value_double:
      EXPECT_EQ(out._double, c.value) << '"' << text << '"';
      EXPECT_EQ(std::signbit(out._double), std::signbit(c.value)) << '"' << text << '"';
      break;
  }
}

TEST(ToNumeric, Grammar) {
  using namespace bex::convert;
  const numeric_case cases[] = {
      {"12", value_signed, 12},
      {"-5", value_signed, -5},
      {" +5 ", value_signed, 5},
      {"0", value_signed, 0},
      {"-0", value_signed, 0},
      {"+ ", value_signed, 0},
      {"0 ", value_none, 0},
      {"05", value_signed, 5},
      {"1.25", value_double, 1.25},
      {".5", value_double, 0.5},
      {"-.5", value_double, -0.5},
      {"5.", value_double, 5.0},
      {".", value_double, 0.0},
      {"-0.0", value_double, -0.0},
      {"0.0", value_double, 0.0},
      {"1e3", value_double, 1000.0},
      {"1E3", value_double, 1000.0},
      {"1e-2", value_double, 0.01},
      {"0.123", value_double, 0.123},
      {"1e309", value_none, 0},
      {"1e+308", value_double, 1e308},
      {"1e-400", value_double, 0.0},
      {"-1e-400", value_double, -0.0},
      {"18446744073709551615e308", value_double, std::numeric_limits<double>::infinity()},
      {"-9.9e308", value_double, -std::numeric_limits<double>::infinity()},
      {"0.00000000000000000000000000000000000000001e-300", value_double, 0.0},
      {"0e5", value_none, 0},
      {"0.0e1", value_none, 0},
      {".0e1", value_none, 0},
      {"1e", value_double, 1.0},
      {"1e-", value_double, 1.0},
      {"1e.5", value_double, 1e5},
      {"2.5eE2", value_double, 250.0},
      {"1e0001", value_none, 0},
      {"1e001", value_double, 10.0},
      {"1e ", value_none, 0},
      {"1.5 ", value_double, 1.5},
      {"1. ", value_double, 1.0},
      {"1e3 ", value_none, 0},
      {"1.2.3", value_none, 0},
      {"1.5-", value_none, 0},
      {"1.5 x", value_none, 0},
      {"3x", value_none, 0},
      {"0x10", value_none, 0},
      {"nan", value_none, 0},
      {"inf", value_none, 0},
      {"", value_none, 0},
      {"-", value_none, 0},
      {"  ", value_none, 0},
      {"1\f", value_none, 0},
      {"\f1", value_none, 0},
      {"18446744073709551616", value_none, 0},
      {"123456789012345678901", value_none, 0},
      {"-9223372036854775809", value_none, 0},
      {"-9223372036854775809.5", value_none, 0},
      {"12345678901234567890.5", value_double, 12345678901234567890.5},
  };
  for (const auto& c : cases) expectNumeric(c);
}

TEST(ToNumeric, IntegerKindBoundaries) {
  numeric_value out;
  const std::string unsignedText = "9223372036854775808";
  ASSERT_EQ(toNumeric<0>(unsignedText.data(), unsignedText.size(), out), bex::convert::value_unsigned);
  EXPECT_EQ(out._unsigned, 9223372036854775808ULL);
  const std::string maxText = "18446744073709551615";
  ASSERT_EQ(toNumeric<0>(maxText.data(), maxText.size(), out), bex::convert::value_unsigned);
  EXPECT_EQ(out._unsigned, 18446744073709551615ULL);
  const std::string signedMaxText = "9223372036854775807";
  ASSERT_EQ(toNumeric<0>(signedMaxText.data(), signedMaxText.size(), out), bex::convert::value_signed);
  EXPECT_EQ(out._signed, std::numeric_limits<std::int64_t>::max());
  const std::string minText = "-9223372036854775808";
  ASSERT_EQ(toNumeric<0>(minText.data(), minText.size(), out), bex::convert::value_signed);
  EXPECT_EQ(out._signed, std::numeric_limits<std::int64_t>::min());
}

TEST(ToNumeric, HighBytesFailAnywhere) {
  numeric_value out;
  for (const char* text : {"\x80", "1.5\x80", "1e\x80", "1e5\xff", "\xc3\xa9"}) {
    EXPECT_EQ(toNumeric<0>(text, std::strlen(text), out), bex::convert::value_none) << text;
  }
  EXPECT_EQ(toNumeric<0>(nullptr, 4, out), bex::convert::value_none);
}

// Every double text that the grammar takes must carry the correctly rounded value.
TEST(ToNumeric, DoublesEqualFromChars) {
  std::mt19937_64 random(7);
  std::uniform_int_distribution<int> digitCount(1, 25);
  std::uniform_int_distribution<int> digit(0, 9);
  std::uniform_int_distribution<int> exponent(-340, 308);
  int checked = 0;
  for (int i = 0; i < 200000; ++i) {
    std::string text;
    if (i % 3 == 0) {
      const std::uint64_t bits = random();
      double value;
      std::memcpy(&value, &bits, sizeof value);
      if (!std::isfinite(value)) continue;
      char buffer[64];
      const auto format = i % 2 == 0 ? std::chars_format::scientific : std::chars_format::general;
      text.assign(buffer, std::to_chars(buffer, buffer + sizeof buffer, value, format).ptr);
    } else {
      const int integerDigits = digitCount(random) % 20;
      for (int d = 0; d < integerDigits; ++d) text.push_back(static_cast<char>('0' + digit(random)));
      text.push_back('.');
      for (int d = digitCount(random); d > 0; --d) text.push_back(static_cast<char>('0' + digit(random)));
      if (i % 3 == 1) text += "e" + std::to_string(exponent(random));
      if (i % 5 == 0) text.insert(0, "-");
    }
    numeric_value out;
    const value_type type = toNumeric<0>(text.data(), text.size(), out);
    if (type != bex::convert::value_double) continue;
    const char* begin = text.data() + (text[0] == '-' ? 1 : 0);
    double expected = 0.0;
    const auto [ptr, ec] = std::from_chars(begin, text.data() + text.size(), expected);
    if (ec != std::errc()) continue;
    ASSERT_EQ(ptr, text.data() + text.size()) << text;
    if (text[0] == '-') expected = -expected;
    ASSERT_EQ(out._double, expected) << text;
    ++checked;
  }
  EXPECT_GT(checked, 100000);
}

TEST(StringConvert, ParseUnsignedChar) {
  using bex::string_convert::_parse;
  const auto parse = [](const std::string& text) { return _parse<unsigned char>(text.data(), text.size()); };
  EXPECT_EQ(parse("255"), 255);
  EXPECT_EQ(parse(" 7 "), 7);
  EXPECT_EQ(parse("0"), 0);

  const struct {
    const char* text;
    bool overflow;
    const char* message;
  } failures[] = {
      {"256", true, "Overflow converting '256'"},
      {"1000", true, "Overflow converting '1000'"},
      {"-1", false, "Can't convert '-1' to unsigned type"},
      {"", false, "No digits found in ''"},
      {"   ", false, "No digits found in '   '"},
      {"+1", false, "Can't convert '+1', leading invalid characters"},
      {"1 2", false, "Can't convert '1 2', trailing invalid characters"},
      {"12x", false, "Can't convert '12x', invalid characters"},
  };
  for (const auto& f : failures) {
    try {
      parse(f.text);
      ADD_FAILURE() << "no exception for '" << f.text << "'";
    } catch (const bex::string_convert_detail::overflow_exception& e) {
      EXPECT_TRUE(f.overflow) << f.text;
      EXPECT_STREQ(e.what(), f.message);
    } catch (const bex::string_convert_detail::parse_exception& e) {
      EXPECT_FALSE(f.overflow) << f.text;
      EXPECT_STREQ(e.what(), f.message);
    }
  }
}

TEST(StringConvert, ToStringWritesExactlyTheDigits) {
  using bex::string_convert::toString;
  const zarn::zarn_string zero = toString<unsigned long>(0);
  EXPECT_STREQ(zero.c_str(), "0");
  EXPECT_EQ(zero.capacity(), 2u);
  EXPECT_STREQ(toString<unsigned long>(18446744073709551615UL).c_str(), "18446744073709551615");
}

TEST(FriendlyBoolean, Words) {
  const struct {
    const char* text;
    bool value;
  } known[] = {{"yes", true}, {"Enabled", true},   {"1", true},  {"TRUE", true},
               {"no", false}, {"disabled", false}, {"0", false}, {"False", false}};
  for (const auto& k : known) {
    bex::friendly_boolean b;
    b._value = !k.value;
    b.assign(zarn::zarn_string(k.text));
    EXPECT_EQ(b._value, k.value) << k.text;
    EXPECT_TRUE(b._isValid) << k.text;
    EXPECT_EQ(b._errorState, 0) << k.text;
  }
}

TEST(FriendlyBoolean, UnknownAndEmpty) {
  for (const char* text : {"off", " true", "yes "}) {
    bex::friendly_boolean b;
    b.assign(zarn::zarn_string("yes"));
    b.assign(zarn::zarn_string(text));
    EXPECT_EQ(b._errorState, 1) << text;
    EXPECT_TRUE(b._value) << text;
    EXPECT_TRUE(b._isValid) << text;
  }
  bex::friendly_boolean b;
  b.assign(zarn::zarn_string("yes"));
  b._errorState = 1;
  b.assign(zarn::zarn_string());
  EXPECT_FALSE(b._isValid);
  EXPECT_EQ(b._errorState, 0);
  EXPECT_TRUE(b._value);
}

TEST(Trim, LtrimAndTrimCopy) {
  zarn::zarn_string s("xxabcx");
  const zarn::zarn_string shared = s;
  bex::string_utils::ltrim(s, 'x');
  EXPECT_STREQ(s.c_str(), "abcx");
  EXPECT_STREQ(shared.c_str(), "xxabcx");
  zarn::zarn_string all("xxx");
  bex::string_utils::ltrim(all, 'x');
  EXPECT_TRUE(all.empty());

  const zarn::zarn_string padded(" \t a b \n ");
  EXPECT_STREQ(bex::string_utils::trim_copy(padded).c_str(), "a b");
  EXPECT_STREQ(padded.c_str(), " \t a b \n ");
  EXPECT_TRUE(bex::string_utils::trim_copy(zarn::zarn_string("   ")).empty());
  EXPECT_TRUE(bex::string_utils::trim_copy(zarn::zarn_string()).empty());
  EXPECT_STREQ(bex::string_utils::trim_copy(zarn::zarn_string("\fa\v")).c_str(), "a");
}

}  // namespace
