#pragma once

#include <compare>
#include <cstdint>

#include "toolkit/util/zarn_string.h"

namespace zarn {

// A point in time as the server keeps it: signed microseconds since 00:00:00 of Julian Day Number 0, the
// unit of zarn_iso_timestamp, so a value mixes freely with every other timestamp of the server. Parsed from
// ISO-8601 basic-form texts (bookmark timestamps, journal start points, the plug-ins' date-time parser, the
// statistics pages). Held by copy; owns nothing; every operation is reentrant.
class zarn_datetime {
 public:
  // Parses "YYYYMMDDThhmmss" with optional fraction digits after one separator character ("20240131T235959.5"
  // is half a second past); trailing time fields may be left out ("20240131T2359" is 23:59:00) and a "-"
  // before the time subtracts it. Throws what the date-time parsers throw: boost::bad_lexical_cast for a
  // field that is not a number, boost::gregorian::bad_year (outside 1400 to 9999), bad_month (also when
  // missing) or bad_day_of_month, std::out_of_range for an empty time part, and std::invalid_argument,
  // naming the text, when it has no "T".
  explicit zarn_datetime(const zarn_string& text);
  constexpr explicit zarn_datetime(std::int64_t ticks) noexcept : _ticks(ticks) {}

  constexpr std::int64_t ticks() const noexcept { return _ticks; }
  friend constexpr auto operator<=>(const zarn_datetime&, const zarn_datetime&) = default;

  // The current UTC time with microsecond resolution, as a tick count.
  static std::int64_t _getUTC() noexcept;

  // The time from `from` to `to` as "[-]HH:MM:SS" with at least two hour digits, followed by ".uuuuuu" only
  // when the microseconds are not zero: 1.5 hours is "01:30:00", 2.5 seconds "00:00:02.500000". A difference
  // beyond 2^62 microseconds (about 146,000 years) is cut to it.
  static zarn_string duration(const zarn_datetime& from, const zarn_datetime& to);

 private:
  std::int64_t _ticks;
};

}  // namespace zarn
