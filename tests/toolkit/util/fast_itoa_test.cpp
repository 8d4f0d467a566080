#include "toolkit/util/fast_itoa.h"

#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr char canary = '\x5A';

// Converts into a buffer whose room is followed by canary bytes, checks them and returns the digits.
template <typename T, typename Convert>
std::string convert(T value, std::size_t room, Convert function) {
  std::array<char, 32> buffer;
  buffer.fill(canary);
  char* end = function(buffer.data(), value);
  for (std::size_t i = room; i < buffer.size(); ++i) {
    EXPECT_EQ(buffer[i], canary) << "byte " << i << " written for " << value;
  }
  EXPECT_LE(end, buffer.data() + room);
  return std::string(buffer.data(), end);
}

std::string ltoa(uint64_t value) { return convert(value, 20, bex::fast_itoa::ltoa); }
std::string itoa(uint32_t value) { return convert(value, 10, bex::fast_itoa::itoa); }

template <typename T>
std::string reference(T value) {
  char text[24];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// Every 10^k - 1, 10^k and 10^k + 1 that fits, and the type's maximum.
template <typename T>
std::vector<T> boundaries() {
  std::vector<T> values{0, std::numeric_limits<T>::max(), static_cast<T>(std::numeric_limits<T>::max() - 1)};
  for (T power = 1;; power *= 10) {
    values.insert(values.end(), {static_cast<T>(power - 1), power, static_cast<T>(power + 1)});
    if (power > std::numeric_limits<T>::max() / 10) break;
  }
  return values;
}

TEST(FastItoa, KnownValues) {
  EXPECT_EQ(ltoa(0), "0");
  EXPECT_EQ(ltoa(18446744073709551615ULL), "18446744073709551615");
  EXPECT_EQ(itoa(4294967295U), "4294967295");
  EXPECT_EQ(itoa(100), "100");
  EXPECT_EQ(itoa(7), "7");
  EXPECT_EQ(ltoa(10000000000000000ULL), "10000000000000000");
}

TEST(FastItoa, PowersOfTenAndTheirNeighbours) {
  for (const uint64_t value : boundaries<uint64_t>()) EXPECT_EQ(ltoa(value), reference(value));
  for (const uint32_t value : boundaries<uint32_t>()) EXPECT_EQ(itoa(value), reference(value));
}

TEST(FastItoa, EveryValueBelowTenMillion) {
  for (uint32_t value = 0; value < 10000000; ++value) {
    char text[24];
    char expected[24];
    char* end = bex::fast_itoa::itoa(text, value);
    char* expectedEnd = std::to_chars(expected, expected + sizeof expected, value).ptr;
    ASSERT_EQ(std::string(text, end), std::string(expected, expectedEnd));
  }
}

TEST(FastItoa, RandomValuesOfEveryMagnitude) {
  std::mt19937_64 random(20240611);
  for (int i = 0; i < 200000; ++i) {
    const uint64_t value = random() >> (random() % 64);  // spreads the digit counts
    ASSERT_EQ(ltoa(value), reference(value));
    ASSERT_EQ(itoa(static_cast<uint32_t>(value)), reference(static_cast<uint32_t>(value)));
  }
}

TEST(FastItoa, SignedFormsMatchToChars) {
  const int64_t longs[] = {0,
                           1,
                           -1,
                           9,
                           -10,
                           123456789012LL,
                           -123456789012LL,
                           std::numeric_limits<int64_t>::max(),
                           std::numeric_limits<int64_t>::min()};
  for (const int64_t value : longs) {
    char text[24];
    char expected[24];
    char* end = bex::fast_itoa::ltoaSigned(text, value);
    char* expectedEnd = std::to_chars(expected, expected + sizeof expected, value).ptr;
    EXPECT_EQ(std::string(text, end), std::string(expected, expectedEnd));
  }
  const int32_t ints[] = {0, -7, 42, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()};
  for (const int32_t value : ints) {
    char text[16];
    char expected[16];
    char* end = bex::fast_itoa::itoaSigned(text, value);
    char* expectedEnd = std::to_chars(expected, expected + sizeof expected, value).ptr;
    EXPECT_EQ(std::string(text, end), std::string(expected, expectedEnd));
  }
}

TEST(FastItoa, QuotientBy10000IsExactBelow10To8) {
  for (uint32_t value = 0; value < 100000000; ++value) {
    ASSERT_EQ(bex::fast_itoa::_fast_itoa_detail::div1e4(value), value / 10000);
  }
}

}  // namespace
