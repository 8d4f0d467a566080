#pragma once

#include <cstdint>

// Proleptic Gregorian calendar arithmetic on 64-bit counts, without a library call or a lock, so that the
// timestamp texts stay right past 2038 and across centuries. Any thread may call these.
namespace bex::calendar {

struct civil_date {
  std::int64_t year;
  std::int32_t month;  // 1 to 12
  std::int32_t day;    // 1 to 31
};

struct civil_time {
  std::int64_t year;
  std::int32_t month;  // 1 to 12
  std::int32_t day;    // 1 to 31
  std::int32_t hour;
  std::int32_t minute;
  std::int32_t second;
};

namespace _calendar_detail {

constexpr std::int64_t floorDivide(std::int64_t a, std::int64_t b) noexcept {
  return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// Days from 0000-03-01 to 1970-01-01. Counting from March puts the leap day at the end of the year.
inline constexpr std::int64_t march_epoch_offset = 719468;
inline constexpr std::int64_t days_per_era = 146097;  // 400 years

}  // namespace _calendar_detail

// Days since 1970-01-01 of a date; negative before it. `month` 1 to 12, `day` 1 to 31, and any year
// within +-2^52.
constexpr std::int64_t daysFromCivil(std::int64_t year, std::int32_t month, std::int32_t day) noexcept {
  using namespace _calendar_detail;
  const std::int64_t y = year - (month <= 2);
  const std::int64_t era = floorDivide(y, 400);
  const std::int64_t yearOfEra = y - era * 400;                         // 0 to 399
  const std::int64_t shiftedMonth = month > 2 ? month - 3 : month + 9;  // March = 0
  const std::int64_t dayOfYear = (153 * shiftedMonth + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * days_per_era + dayOfEra - march_epoch_offset;
}

// The date `days` after 1970-01-01.
constexpr civil_date civilFromDays(std::int64_t days) noexcept {
  using namespace _calendar_detail;
  const std::int64_t z = days + march_epoch_offset;
  const std::int64_t era = floorDivide(z, days_per_era);
  const std::int64_t dayOfEra = z - era * days_per_era;  // 0 to 146096
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;  // March = 0
  const auto day = static_cast<std::int32_t>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  const auto month = static_cast<std::int32_t>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  return {yearOfEra + era * 400 + (month <= 2), month, day};
}

// The UTC calendar fields of a count of seconds since 1970-01-01T00:00:00Z; the same as `gmtime_r` wherever
// that answers.
constexpr civil_time fromUnixSeconds(std::int64_t seconds) noexcept {
  constexpr std::int64_t secondsPerDay = 86400;
  std::int64_t days = seconds / secondsPerDay;
  auto secondOfDay = static_cast<std::int32_t>(seconds % secondsPerDay);
  if (secondOfDay < 0) {  // floor division without overflow at the ends of the range
    secondOfDay += secondsPerDay;
    --days;
  }
  const civil_date date = civilFromDays(days);
  return {date.year, date.month, date.day, secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60};
}

}  // namespace bex::calendar
