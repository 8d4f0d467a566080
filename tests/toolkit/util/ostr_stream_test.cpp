#include "toolkit/util/ostr_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

namespace {

using bex::string_ostr_stream;

std::string text(const string_ostr_stream& out) { return std::string(out.asString().data(), out.asString().length()); }

template <typename T>
std::string streamed(T value) {
  string_ostr_stream out(16);
  out << value;
  return text(out);
}

TEST(StringOstrStream, StartsEmptyWithRoomForTwiceTheSize) {
  string_ostr_stream out(64);
  EXPECT_EQ(out.asString().length(), 0u);
  EXPECT_EQ(out.asString().capacity(), 129u);
}

TEST(StringOstrStream, SmallAppendsDoubleTheBlockWhenTwoSpareBytesWouldNotRemain) {
  string_ostr_stream out(64);
  const char* firstBlock = out.asString().data();
  for (int i = 0; i < 126; ++i) out << 'a';
  EXPECT_EQ(out.asString().data(), firstBlock);
  EXPECT_EQ(out.asString().capacity(), 129u);
  out << 'a';
  EXPECT_EQ(out.asString().capacity(), 257u);
  while (out.asString().length() < 254) out << 'b';
  EXPECT_EQ(out.asString().capacity(), 257u);
  out << 'b';
  EXPECT_EQ(out.asString().capacity(), 513u);
  EXPECT_EQ(text(out), std::string(127, 'a') + std::string(128, 'b'));
}

TEST(StringOstrStream, LargePieceGrowsToAboutFourTimesTheLength) {
  string_ostr_stream out(64);
  out.append(std::string(100, 'x').c_str(), 100);
  ASSERT_EQ(out.asString().capacity(), 129u);
  out.append(std::string(50, 'y').c_str(), 50);
  EXPECT_EQ(out.asString().capacity(), 401u);
  EXPECT_EQ(text(out), std::string(100, 'x') + std::string(50, 'y'));
}

TEST(StringOstrStream, EmptyAndNullTextsChangeNothing) {
  string_ostr_stream out(8);
  out << "abc";
  const zarn::zarn_string shared = out.asString();
  const zarn::zarn_string_impl* block = shared.pImpl();
  ASSERT_EQ(block->refs(), 2u);
  out << "" << static_cast<const char*>(nullptr) << zarn::zarn_string();
  out.append("", 0);
  EXPECT_EQ(out.asString().pImpl(), block);
  EXPECT_EQ(block->refs(), 2u);
  EXPECT_EQ(text(out), "abc");
}

TEST(StringOstrStream, AppendingToASharedTextLeavesTheCopyAlone) {
  string_ostr_stream out(8);
  out << "abc";
  const zarn::zarn_string before = out.asString();
  out << "def";
  EXPECT_STREQ(before.c_str(), "abc");
  EXPECT_EQ(text(out), "abcdef");
  EXPECT_EQ(before.pImpl()->refs(), 1u);
}

TEST(StringOstrStream, AppendingItsOwnTextWhileGrowingIsSafe) {
  string_ostr_stream out(2);
  out << "abcd";
  out.append(out.asString());
  out.append(out.asString());
  EXPECT_EQ(text(out), "abcdabcdabcdabcd");
}

TEST(StringOstrStream, ZarnStringKeepsEmbeddedNulBytes) {
  string_ostr_stream out(8);
  out << zarn::zarn_string("a\0b", 3);
  out.append(zarn::zarn_string("xyz"), 2);
  out.append(zarn::zarn_string("q"), 5);
  EXPECT_EQ(text(out), std::string("a\0bxyq", 6));
}

TEST(StringOstrStream, IntegersAndCharacters) {
  EXPECT_EQ(streamed(0UL), "0");
  EXPECT_EQ(streamed(std::numeric_limits<unsigned long>::max()), "18446744073709551615");
  EXPECT_EQ(streamed(std::numeric_limits<long>::min()), "-9223372036854775808");
  EXPECT_EQ(streamed(std::numeric_limits<int>::min()), "-2147483648");
  EXPECT_EQ(streamed(std::numeric_limits<unsigned int>::max()), "4294967295");
  EXPECT_EQ(streamed(static_cast<short>(-7)), "-7");
  EXPECT_EQ(streamed(static_cast<unsigned short>(65535)), "65535");
  EXPECT_EQ(streamed(static_cast<unsigned char>(200)), "200");
  EXPECT_EQ(streamed(static_cast<signed char>(-5)), "-5");
  EXPECT_EQ(streamed(-1LL), "-1");
  EXPECT_EQ(streamed('q'), "q");
  EXPECT_EQ(streamed(true), "true");
  EXPECT_EQ(streamed(false), "false");

  string_ostr_stream out(8);
  out.append('-', 3).append(static_cast<unsigned char>('+'), 2).append(static_cast<signed char>('*'), 1);
  EXPECT_EQ(text(out), "---++*");
}

TEST(StringOstrStream, DoubleLayout) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {100, "100"},
      {0.5, "0.5"},
      {5, "5"},
      {12.25, "12.25"},
      {1e20, "100000000000000000000"},
      {123456789012345680000.0, "123456789012345680000"},
      {1e21, "1e21"},
      {0.00001, "0.00001"},
      {0.001234, "0.001234"},
      {1e-6, "0.000001"},
      {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {-2.5, "-2.5"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.1, "0.1"},
      {1e100, "1e100"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(streamed(c.value), c.text) << c.text;
}

TEST(StringOstrStream, DoublesReadBackExactly) {
  std::mt19937_64 random(20240611);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  std::uniform_int_distribution<int> exponent(-320, 308);
  for (int i = 0; i < 200000; ++i) {
    double value;
    if (i % 2 == 0) {
      const std::uint64_t bits = random();
      std::memcpy(&value, &bits, sizeof value);
      if (!std::isfinite(value)) continue;
    } else {
      value = mantissa(random) * std::pow(10.0, exponent(random));
    }
    const std::string written = streamed(value);
    ASSERT_EQ(std::strtod(written.c_str(), nullptr), value) << written;
  }
}

TEST(StringOstrStream, FloatsUseTheirOwnShortestDigits) {
  EXPECT_EQ(streamed(0.1f), "0.1");
  EXPECT_EQ(streamed(-3.0f), "-3");
  EXPECT_EQ(streamed(1e21f), "1e21");
  EXPECT_EQ(streamed(1.5e-7f), "1.5e-7");
  EXPECT_EQ(streamed(16777216.0f), "16777216");
  EXPECT_EQ(streamed(std::numeric_limits<float>::max()), "3.4028235e38");
  EXPECT_EQ(streamed(0.0f), "0.0");
  EXPECT_EQ(streamed(static_cast<long double>(0.25)), "0.25");
}

TEST(StringOstrStream, PrettyByteCounts) {
  const struct {
    std::uint64_t count;
    bool enhanced;
    const char* text;
  } cases[] = {
      {1536, true, "1536 bytes (1KB)"},
      {1536, false, "1536 bytes"},
      {0, true, "0 bytes (0B)"},
      {999, true, "999 bytes (999B)"},
      {1000, true, "1000 bytes (1KB)"},
      {999999, true, "999999 bytes (999KB)"},
      {1000000, true, "1000000 bytes (1MB)"},
      {1000000000, true, "1000000000 bytes (1GB)"},
      {1000000000000ULL, true, "1000000000000 bytes (1TB)"},
      {1000000000000000ULL, true, "1000000000000000 bytes (1000TB)"},
      {1000000000000001ULL, true, "1000000000000001 bytes (1PB)"},
      {18446744073709551615ULL, true, "18446744073709551615 bytes (18446PB)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(streamed(bex::base::pretty_byte_count(c.count, c.enhanced)), c.text);
  }
  EXPECT_EQ(streamed(bex::base::pretty_byte_count(5)), "5 bytes");
}

TEST(StringOstrStream, PointersTimevalsAndViews) {
  EXPECT_EQ(streamed(reinterpret_cast<const void*>(0xABCULL)), "0x0000000000000ABC");
  EXPECT_EQ(streamed(timeval{12, 34}), "12.000034");
  EXPECT_EQ(streamed(timeval{0, 999999}), "0.999999");
  EXPECT_EQ(streamed(bex::base::cstring("view", 2)), "vi");
  EXPECT_EQ(streamed(bex::base::sstring("small")), "small");
}

string_ostr_stream& bracket(string_ostr_stream& out) { return out << '['; }

TEST(StringOstrStream, ManipulatorsAndChaining) {
  string_ostr_stream out(8);
  out << bracket << 1 << ',' << 2.5 << bracket;
  EXPECT_EQ(text(out), "[1,2.5[");
}

TEST(StringOstrStream, MoveClearAndReset) {
  string_ostr_stream out(8);
  out << "first";
  const zarn::zarn_string moved = out.move();
  EXPECT_STREQ(moved.c_str(), "first");
  EXPECT_EQ(out.asString().length(), 0u);
  EXPECT_TRUE(out.asString().pImpl()->isNullInstance());

  out << "second";
  const std::size_t capacity = out.asString().capacity();
  out.clear();
  EXPECT_EQ(out.asString().length(), 0u);
  EXPECT_EQ(out.asString().capacity(), capacity);
  out << "third";
  EXPECT_EQ(text(out), "third");

  out.reset();
  EXPECT_TRUE(out.asString().pImpl()->isNullInstance());
  out << "fourth";
  EXPECT_EQ(text(out), "fourth");
}

TEST(StringOutputBuffer, WritesIntoTheStringItRefersTo) {
  zarn::zarn_string target("ab");
  bex::string_output_buffer buffer(target);
  buffer.append("cd", 2);
  buffer.append('e');
  buffer.append('f', 3);
  EXPECT_STREQ(target.c_str(), "abcdefff");
  EXPECT_EQ(&buffer.asString(), &target);

  zarn::zarn_string reserved;
  bex::string_output_buffer sized(reserved, 10);
  EXPECT_EQ(reserved.capacity(), 21u);
}

}  // namespace
