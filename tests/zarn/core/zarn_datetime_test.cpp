#include "zarn/core/zarn_datetime.h"

#include <gtest/gtest.h>

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/lexical_cast/bad_lexical_cast.hpp>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "toolkit/util/time_value.h"

namespace {

using bex::time_value::fromUnix;
using zarn::zarn_datetime;

constexpr std::int64_t kDay = 86400000000;

TEST(ZarnDatetime, ParsesBasicFormTexts) {
  const struct {
    const char* text;
    std::int64_t ticks;
  } cases[] = {
      {"19700101T000000", 210866803200000000},
      {"19700101T000000.000001", 210866803200000001},
      {"20240131T235959", fromUnix(1706745599, 0)},
      {"20240131T235959.5", fromUnix(1706745599, 500000)},
      {"20240131T235959.1234567", fromUnix(1706745599, 123456)},  // digits past the microsecond are cut
      {"20240131T235959Z", fromUnix(1706745599, 0)},
      {"20240131T2359", fromUnix(1706745540, 0)},
      {"20240131T23", fromUnix(1706742000, 0)},
      {"20240131T-010000", fromUnix(1706655600, 0)},  // a signed time of day counts back from midnight
      {"20240229T000000", fromUnix(1709164800, 0)},
      {"14000101T000000", 2232400 * kDay},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zarn_datetime(zarn::zarn_string(c.text)).ticks(), c.ticks) << c.text;
  }
}

// The parsers' exception types; Boost throws them wrapped in classes derived from them.
std::string kindOf(const std::exception& error) {
  if (dynamic_cast<const boost::gregorian::bad_year*>(&error)) return "bad_year";
  if (dynamic_cast<const boost::gregorian::bad_month*>(&error)) return "bad_month";
  if (dynamic_cast<const boost::gregorian::bad_day_of_month*>(&error)) return "bad_day_of_month";
  if (dynamic_cast<const boost::bad_lexical_cast*>(&error)) return "bad_lexical_cast";
  if (typeid(error) == typeid(std::out_of_range)) return "out_of_range";
  if (typeid(error) == typeid(std::invalid_argument)) return "invalid_argument";
  return typeid(error).name();
}

TEST(ZarnDatetime, InvalidTextsThrowTheParsersExceptions) {
  const struct {
    const char* text;
    const char* kind;
  } cases[] = {
      {"20230229T000000", "bad_day_of_month"},  // 2023 is not a leap year
      {"20240431T000000", "bad_day_of_month"},
      {"2024T000000", "bad_day_of_month"},  // month and day missing: the day is checked first
      {"20240001T000000", "bad_month"},
      {"20241301T000000", "bad_month"},
      {"13991231T000000", "bad_year"},
      {"2024AB01T000000", "bad_lexical_cast"},
      {"20240131T23x959", "bad_lexical_cast"},
      {"2024-01-31T10:00:00", "bad_lexical_cast"},  // the extended form
      {"20240101T", "out_of_range"},                // empty time part
      {"20240131", "invalid_argument"},
      {"", "invalid_argument"},
  };
  for (const auto& c : cases) {
    try {
      const zarn_datetime value{zarn::zarn_string(c.text)};
      ADD_FAILURE() << c.text << " parsed to " << value.ticks();
    } catch (const std::exception& error) {
      EXPECT_EQ(kindOf(error), c.kind) << c.text << ": " << error.what();
    }
  }
}

TEST(ZarnDatetime, TextWithoutSeparatorIsNamedInTheError) {
  try {
    zarn_datetime value{zarn::zarn_string("20240131")};
    FAIL() << value.ticks();
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "no 'T' between date and time in '20240131'");
  }
}

TEST(ZarnDatetime, LexicalCastMessage) {
  try {
    zarn_datetime value{zarn::zarn_string("2024AB01T000000")};
    FAIL() << value.ticks();
  } catch (const boost::bad_lexical_cast& error) {
    EXPECT_STREQ(error.what(), "bad lexical cast: source type value could not be interpreted as target");
  }
}

TEST(ZarnDatetime, DurationText) {
  const zarn_datetime start(fromUnix(1706745599, 0));
  const struct {
    std::int64_t microseconds;
    const char* text;
  } cases[] = {
      {0, "00:00:00"},
      {5400000000, "01:30:00"},
      {2500000, "00:00:02.500000"},
      {-5400000000, "-01:30:00"},
      {-2500000, "-00:00:02.500000"},
      {1, "00:00:00.000001"},
      {360000000000, "100:00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zarn_datetime::duration(start, zarn_datetime(start.ticks() + c.microseconds)), c.text);
  }
}

TEST(ZarnDatetime, DurationOfExtremeValuesIsCutNotWrapped) {
  const zarn_datetime lowest(INT64_MIN);
  const zarn_datetime highest(INT64_MAX);
  const zarn::zarn_string forward = zarn_datetime::duration(lowest, highest);
  const zarn::zarn_string backward = zarn_datetime::duration(highest, lowest);
  EXPECT_EQ(forward, "1281023894:00:27.387904") << "2^62 microseconds";
  EXPECT_EQ(backward, "-1281023894:00:27.387904");
}

TEST(ZarnDatetime, ValuesCompareByTime) {
  const zarn_datetime earlier(zarn::zarn_string("20240131T235959"));
  const zarn_datetime later(zarn::zarn_string("20240131T235959.000001"));
  EXPECT_LT(earlier, later);
  EXPECT_EQ(earlier, zarn_datetime(earlier.ticks()));
  const std::int64_t first = zarn_datetime::_getUTC();
  const std::int64_t second = zarn_datetime::_getUTC();
  EXPECT_LE(first, second);
}

}  // namespace
