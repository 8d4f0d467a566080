#pragma once

#include <sys/time.h>

#include <cstddef>
#include <cstdint>

#include "toolkit/util/zarn_string.h"

namespace bex {

// The toolkit's fixed-width ISO-8601 texts of time values (microseconds since Julian Day 0, see
// time_value.h) and the stamp at the start of every log line.
//
// Each thread keeps, per form, the text of the last second it wrote, so within a second a call writes only
// the fraction digits: no allocation, no lock, no library call. The UTC forms use the toolkit's own
// calendar; the log stamp asks `localtime_r` once per second.
//
// Every writer takes a buffer and its size, writes no NUL, and returns the count of characters written:
// 0, leaving the buffer untouched, when the buffer is too small or the input has no text. Any thread may
// call any of them; none throws.
class iso_timestamp {
 public:
  // "YYYYMMDDTHHMMSS.uuuuuuZ" (23 characters) for values from the Unix epoch through year 9999, "0" for -1.
  // Needs a buffer of 23 bytes.
  static std::size_t serialize(char* buffer, std::size_t size, std::int64_t value) noexcept;

  // "YYYYMMDD-HH:MM:SS.mmm" (21 characters, milliseconds truncated) for values from the Unix epoch through
  // year 9999. Needs a buffer of 23 bytes.
  static std::size_t serializeSendingTime(char* buffer, std::size_t size, std::int64_t value) noexcept;

  // The local time "YYYY-MM-DDTHH:MM:SS.uuuuuu" (26 characters), followed by the UTC offset "+HH:MM" or
  // "-HH:MM" (32 characters) when the offset is not zero. Microseconds of a million or more carry into
  // the seconds. Needs a buffer of 32 bytes.
  static std::size_t serialize_utc_with_offset(char* buffer, std::size_t size, const timeval& time) noexcept;

  // What `serialize` writes, as a new string; the shared empty string for 0.
  static zarn::zarn_string asString(std::int64_t value);
};

}  // namespace bex
