#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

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

}  // namespace timestamp_test
