#include "toolkit/util/iso_timestamp.h"

#include <time.h>

#include <cstring>
#include <limits>

#include "toolkit/util/calendar.h"
#include "toolkit/util/iso_timestamp_text.h"
#include "toolkit/util/time_value.h"

namespace bex {

namespace _iso_timestamp_detail {

// No second has this value, so an empty entry never matches.
inline constexpr std::int64_t no_second = std::numeric_limits<std::int64_t>::min();

struct prefix_entry {
  std::int64_t second = no_second;  // Unix seconds for the log stamp, day-number-epoch seconds otherwise
  std::uint64_t length = 0;
  char text[32] = {};
};

// One thread's texts of its last second per form. Constant-initialised and trivially destructible, so
// it costs nothing until used and is gone with its thread.
struct thread_local_data {
  prefix_entry basic;
  prefix_entry sendingTime;
  prefix_entry logStamp;
  std::int64_t offsetSeconds = 0;  // the log stamp's UTC offset; 0 = none
  char offsetText[6] = {};
};

namespace {

thread_local constinit thread_local_data t_data;

constexpr std::int64_t epochSeconds = time_value::unix_epoch_seconds;

// Rewrites `entry` for day-number-epoch second `second`; false when its year has no four-digit text.
template <void (*WritePrefix)(char*, const calendar::civil_time&)>
bool refresh(prefix_entry& entry, std::int64_t second, std::size_t length) noexcept {
  const calendar::civil_time fields = calendar::fromUnixSeconds(second - epochSeconds);
  if (!hasFourDigitYear(fields)) return false;
  WritePrefix(entry.text, fields);
  entry.length = length;
  entry.second = second;
  return true;
}

// Writes "+HH:MM" or "-HH:MM" of an offset in seconds east of UTC; its seconds are dropped.
void writeOffset(char* out, std::int64_t offsetSeconds) noexcept {
  const std::int64_t magnitude = offsetSeconds < 0 ? -offsetSeconds : offsetSeconds;
  out[0] = offsetSeconds < 0 ? '-' : '+';
  writePair(out + 1, static_cast<std::uint32_t>(magnitude / 3600 % 100));
  out[3] = ':';
  writePair(out + 4, static_cast<std::uint32_t>(magnitude / 60 % 60));
}

// Rewrites the log stamp's prefix and offset for Unix second `second`; false when the local time cannot be
// had or has no four-digit year.
bool refreshLogStamp(thread_local_data& data, time_t second) noexcept {
  tm fields;
  if (::localtime_r(&second, &fields) == nullptr) return false;
  const calendar::civil_time civil = fieldsOf(fields);
  if (!hasFourDigitYear(civil)) return false;
  writeLogPrefix(data.logStamp.text, civil);
  data.logStamp.length = log_prefix_length;
  data.logStamp.second = second;
  data.offsetSeconds = fields.tm_gmtoff;
  if (fields.tm_gmtoff != 0) writeOffset(data.offsetText, fields.tm_gmtoff);
  return true;
}

}  // namespace

}  // namespace _iso_timestamp_detail

using namespace _iso_timestamp_detail;

std::size_t iso_timestamp::serialize(char* buffer, std::size_t size, std::int64_t value) noexcept {
  if (size <= 22) return 0;
  if (value == -1) {
    buffer[0] = '0';
    return 1;
  }
  if (value < time_value::unix_epoch) return 0;
  const std::int64_t second = value / time_value::microseconds_per_second;
  const auto microseconds = static_cast<std::uint32_t>(value % time_value::microseconds_per_second);
  prefix_entry& entry = t_data.basic;
  if (second != entry.second && !refresh<writeBasicPrefix>(entry, second, basic_prefix_length)) return 0;
  std::memcpy(buffer, entry.text, basic_prefix_length);
  writeMicroseconds(buffer + 16, microseconds);
  buffer[22] = 'Z';
  return 23;
}

std::size_t iso_timestamp::serializeSendingTime(char* buffer, std::size_t size, std::int64_t value) noexcept {
  if (size <= 22 || value < time_value::unix_epoch) return 0;
  const std::int64_t second = value / time_value::microseconds_per_second;
  const auto microseconds = static_cast<std::uint32_t>(value % time_value::microseconds_per_second);
  prefix_entry& entry = t_data.sendingTime;
  if (second != entry.second && !refresh<writeSendingTimePrefix>(entry, second, sending_time_prefix_length)) {
    return 0;
  }
  std::memcpy(buffer, entry.text, sending_time_prefix_length);
  writeMilliseconds(buffer + 18, microseconds);
  return 21;
}

std::size_t iso_timestamp::serialize_utc_with_offset(char* buffer, std::size_t size, const timeval& time) noexcept {
  if (size <= 31) return 0;
  // Floor division, so that microseconds outside 0..999,999 move whole seconds and never index out of
  // the digit table.
  std::int64_t second = time.tv_sec + time.tv_usec / time_value::microseconds_per_second;
  std::int64_t microseconds = time.tv_usec % time_value::microseconds_per_second;
  if (microseconds < 0) {
    microseconds += time_value::microseconds_per_second;
    --second;
  }
  thread_local_data& data = t_data;
  if (second != data.logStamp.second && !refreshLogStamp(data, static_cast<time_t>(second))) return 0;
  std::memcpy(buffer, data.logStamp.text, log_prefix_length);
  writeMicroseconds(buffer + 20, static_cast<std::uint32_t>(microseconds));
  if (data.offsetSeconds == 0) return 26;
  std::memcpy(buffer + 26, data.offsetText, sizeof data.offsetText);
  return 32;
}

zarn::zarn_string iso_timestamp::asString(std::int64_t value) {
  if (value == 0) return zarn::zarn_string();
  char text[64];
  return zarn::zarn_string(text, serialize(text, sizeof text, value));
}

}  // namespace bex
