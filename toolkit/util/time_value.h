#pragma once

#include <cstdint>

// The server's time value: a signed 64-bit count of microseconds since 00:00:00 of Julian Day Number 0,
// the unit of transaction times, date-time values and every time the server sends as a number.
namespace bex::time_value {

inline constexpr std::int64_t microseconds_per_second = 1000000;
inline constexpr std::int64_t seconds_per_day = 86400;
// Julian Day Number of 1970-01-01.
inline constexpr std::int64_t unix_epoch_day = 2440588;
// 1970-01-01T00:00:00Z in seconds and in microseconds on the day-number epoch.
inline constexpr std::int64_t unix_epoch_seconds = unix_epoch_day * seconds_per_day;
inline constexpr std::int64_t unix_epoch = unix_epoch_seconds * microseconds_per_second;

static_assert(unix_epoch == 210866803200000000);

// The time value of a Unix time.
constexpr std::int64_t fromUnix(std::int64_t seconds, std::int64_t microseconds) noexcept {
  return (seconds + unix_epoch_seconds) * microseconds_per_second + microseconds;
}

}  // namespace bex::time_value
