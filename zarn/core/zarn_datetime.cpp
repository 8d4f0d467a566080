#include "zarn/core/zarn_datetime.h"

#include <sys/time.h>

#include <algorithm>
#include <boost/date_time/date_parsing.hpp>
#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/date_time/posix_time/time_formatters.hpp>
#include <boost/date_time/time_parsing.hpp>
#include <stdexcept>
#include <string>

#include "toolkit/util/time_value.h"

namespace zarn {

namespace {

constexpr std::int64_t microseconds_per_day =
    bex::time_value::seconds_per_day * bex::time_value::microseconds_per_second;

// Far beyond any difference of two dates of years 1400 to 9999, clear of the duration type's special values
// (its largest and smallest counts mean infinities) and within its 32-bit hour count.
constexpr std::int64_t longest_duration = std::int64_t{1} << 62;

}  // namespace

zarn_datetime::zarn_datetime(const zarn_string& text) {
  const std::string whole(text.data(), text.size());
  const std::size_t separator = whole.find('T');
  if (separator == std::string::npos) {
    throw std::invalid_argument("no 'T' between date and time in '" + whole + "'");
  }
  const auto date = boost::date_time::parse_undelimited_date<boost::gregorian::date>(whole.substr(0, separator));
  const auto timeOfDay =
      boost::date_time::parse_undelimited_time_duration<boost::posix_time::time_duration>(whole.substr(separator + 1));
  _ticks = static_cast<std::int64_t>(date.julian_day()) * microseconds_per_day + timeOfDay.total_microseconds();
}

std::int64_t zarn_datetime::_getUTC() noexcept {
  timeval now;
  // Cannot fail for a valid address and no time zone.
  ::gettimeofday(&now, nullptr);
  // The Julian Day Number of the UTC date times the day, plus the time of day: exactly the Unix time moved
  // to the day-number epoch.
  return bex::time_value::fromUnix(now.tv_sec, now.tv_usec);
}

zarn_string zarn_datetime::duration(const zarn_datetime& from, const zarn_datetime& to) {
  std::int64_t difference;
  if (__builtin_sub_overflow(to._ticks, from._ticks, &difference)) {
    difference = to._ticks > from._ticks ? longest_duration : -longest_duration;
  }
  difference = std::clamp(difference, -longest_duration, longest_duration);
  return zarn_string(boost::posix_time::to_simple_string(boost::posix_time::microseconds(difference)));
}

}  // namespace zarn
