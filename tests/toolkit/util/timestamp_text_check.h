#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "toolkit/util/time_value.h"

// Shared by the tests of the ISO-8601 timestamp writers.
namespace timestamp_test {

// The internal time value of 1970-01-01T00:00:00Z.
inline constexpr std::int64_t kEpoch = 210866803200000000;

// A writer of one of the fixed-width forms: (buffer, size, time value) to the count written.
using writer = std::size_t (*)(char*, std::size_t, std::int64_t) noexcept;

// Writes into a 64-byte buffer filled with '#'; the text is what was written, and nothing after it changed.
inline std::string write(writer form, std::int64_t value, std::size_t* count = nullptr) {
  char buffer[64];
  std::memset(buffer, '#', sizeof buffer);
  const std::size_t written = form(buffer, sizeof buffer, value);
  for (std::size_t i = written; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], '#') << "byte " << i << " changed";
  if (count != nullptr) *count = written;
  return std::string(buffer, written);
}

struct text_case {
  std::int64_t value;
  const char* text;  // "" when nothing is written
};

using bex::time_value::fromUnix;

// The texts of the two UTC forms, which every writer of them must give alike.
inline constexpr text_case basic_form_cases[] = {
    {kEpoch, "19700101T000000.000000Z"},
    {kEpoch + 1500000, "19700101T000001.500000Z"},
    {fromUnix(1709210096, 789012), "20240229T123456.789012Z"},
    {fromUnix(2147483647, 0), "20380119T031407.000000Z"},
    {fromUnix(2147483648, 999999), "20380119T031408.999999Z"},
    {fromUnix(4107542400, 1), "21000301T000000.000001Z"},
    {fromUnix(253402300799, 999999), "99991231T235959.999999Z"},
    {-1, "0"},
    {0, ""},
    {-5, ""},
    {kEpoch - 1, ""},
    {fromUnix(253402300800, 0), ""},  // year 10000 has no four-digit text
};

inline constexpr text_case sending_time_form_cases[] = {
    {kEpoch + 123456, "19700101-00:00:00.123"},
    {fromUnix(1709210096, 789999), "20240229-12:34:56.789"},
    {fromUnix(4107542400, 999), "21000301-00:00:00.000"},
    {fromUnix(253402300799, 1000), "99991231-23:59:59.001"},
    {-1, ""},  // no "0" in this form
    {0, ""},
    {kEpoch - 1, ""},
};

// Checks the text and the count that `form` writes for each case.
inline void expectTexts(writer form, std::span<const text_case> cases) {
  for (const text_case& c : cases) {
    std::size_t count = 99;
    EXPECT_EQ(write(form, c.value, &count), c.text) << c.value;
    EXPECT_EQ(count, std::strlen(c.text)) << c.value;
  }
}

}  // namespace timestamp_test
