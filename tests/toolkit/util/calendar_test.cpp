#include "toolkit/util/calendar.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cstdint>
#include <random>

namespace {

using bex::calendar::civil_time;
using bex::calendar::daysFromCivil;
using bex::calendar::fromUnixSeconds;

void expectSameAsGmtime(std::int64_t seconds) {
  const time_t input = seconds;
  tm expected;
  ASSERT_NE(::gmtime_r(&input, &expected), nullptr) << seconds;
  const civil_time actual = fromUnixSeconds(seconds);
  ASSERT_EQ(actual.year, expected.tm_year + std::int64_t{1900}) << seconds;
  ASSERT_EQ(actual.month, expected.tm_mon + 1) << seconds;
  ASSERT_EQ(actual.day, expected.tm_mday) << seconds;
  ASSERT_EQ(actual.hour, expected.tm_hour) << seconds;
  ASSERT_EQ(actual.minute, expected.tm_min) << seconds;
  ASSERT_EQ(actual.second, expected.tm_sec) << seconds;
}

TEST(Calendar, MatchesGmtimeOverAWideRandomRange) {
  std::mt19937_64 random(20240229);
  // About 32,000 years either side of 1970, then the signed 32-bit range the texts were first made for.
  std::uniform_int_distribution<std::int64_t> wide(-1000000000000, 1000000000000);
  std::uniform_int_distribution<std::int64_t> narrow(INT32_MIN, INT32_MAX);
  for (int i = 0; i < 200000; ++i) {
    expectSameAsGmtime(wide(random));
    expectSameAsGmtime(narrow(random));
  }
}

TEST(Calendar, MatchesGmtimeAtBoundaries) {
  const std::int64_t day = 86400;
  const std::int64_t boundaries[] = {
      0,
      -1,
      INT32_MAX,
      std::int64_t{INT32_MAX} + 1,  // 2038-01-19T03:14:07/08Z
      951782400,                    // 2000-02-29, divisible by 400
      4107542400 - day,             // 2100-02-28, divisible by 100 only
      4107542400,                   // 2100-03-01
      253402300799,                 // 9999-12-31T23:59:59Z
      -11676096000,                 // 1600-01-01
      -62135596800,                 // 0001-01-01
  };
  for (const std::int64_t seconds : boundaries) {
    for (std::int64_t delta = -2; delta <= 2; ++delta) expectSameAsGmtime(seconds + delta);
  }
}

TEST(Calendar, DaysRoundTripAcrossCenturies) {
  for (std::int64_t days = -1000000; days <= 3000000; days += 7) {
    const auto date = bex::calendar::civilFromDays(days);
    ASSERT_EQ(daysFromCivil(date.year, date.month, date.day), days);
  }
  static_assert(daysFromCivil(1970, 1, 1) == 0);
  static_assert(daysFromCivil(2000, 3, 1) == 11017);
  static_assert(daysFromCivil(1969, 12, 31) == -1);
  EXPECT_EQ(daysFromCivil(2100, 3, 1) - daysFromCivil(2100, 2, 28), 1) << "2100 is not a leap year";
  EXPECT_EQ(daysFromCivil(2400, 3, 1) - daysFromCivil(2400, 2, 28), 2) << "2400 is a leap year";
}

TEST(Calendar, EndsOfTheSignedRangeDoNotOverflow) {
  const civil_time latest = fromUnixSeconds(INT64_MAX);
  const civil_time earliest = fromUnixSeconds(INT64_MIN);
  // (2^63 - 1) mod 86400 = 55807 and -2^63 mod 86400 = 30592, taken as floor remainders.
  EXPECT_EQ(latest.hour * 3600 + latest.minute * 60 + latest.second, 55807);
  EXPECT_EQ(earliest.hour * 3600 + earliest.minute * 60 + earliest.second, 30592);
  EXPECT_GT(latest.year, 292000000000);
  EXPECT_LT(earliest.year, -292000000000);
}

}  // namespace
