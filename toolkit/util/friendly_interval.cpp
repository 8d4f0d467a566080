#include "toolkit/util/friendly_interval.h"

#include "toolkit/util/ostr_stream.h"

namespace bex {

namespace {

constexpr std::uint64_t kMicrosecond = 1000;
constexpr std::uint64_t kMillisecond = 1000 * kMicrosecond;
constexpr std::uint64_t kSecond = 1000 * kMillisecond;
constexpr std::uint64_t kMinute = 60 * kSecond;
constexpr std::uint64_t kHour = 60 * kMinute;
constexpr std::uint64_t kDay = 24 * kHour;

// Writes the whole units in n and leaves the rest in n.
void writeUnits(string_ostr_stream& text, std::uint64_t& n, std::uint64_t unit, const char* word) {
  text << n / unit << word;
  n %= unit;
}

}  // namespace

zarn::zarn_string friendly_interval::asPrettyString() const {
  string_ostr_stream text(64);
  std::uint64_t n = _nanoseconds;
  if (n >= kDay) {
    writeUnits(text, n, kDay, " days ");
  }
  if (n >= kHour) {
    writeUnits(text, n, kHour, " hours ");
  }
  if (n >= kMinute) {
    writeUnits(text, n, kMinute, " minutes ");
  }
  if (n == 0 || n >= kSecond) {
    writeUnits(text, n, kSecond, " seconds ");
  }
  if (n >= kMillisecond) {
    writeUnits(text, n, kMillisecond, " milliseconds ");
  }
  if (n >= kMicrosecond) {
    writeUnits(text, n, kMicrosecond, " microseconds ");
  }
  if (n != 0) {
    text << n << " nanoseconds";
  }
  return text.move();
}

}  // namespace bex
