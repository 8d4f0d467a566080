#pragma once

#include <sys/time.h>

#include <cstddef>
#include <cstdint>

#include "toolkit/errors/error_id.h"
#include "toolkit/logger/log_stream_buffer.h"

namespace bex::_zarn_logger_detail {

// Room that writeLogTimestamp needs.
inline constexpr std::size_t log_timestamp_room = 32;

// Writes the local date and time of `time` as YYYY-MM-DDThh:mm:ss.ffffff and,
// when the local offset from UTC is not zero, the offset as +hh:mm or -hh:mm.
// Returns the number of characters written: 26 or 32.
std::size_t writeLogTimestamp(char* out, const timeval& time);

// Builds one log line in `line` (its old text is dropped): the timestamp, " [",
// the thread's log id, "] ", the level name of the identifier, ": ", the
// identifier, " " and the record's text byte for byte.
void buildLogLine(log_stream_buffer& line, const timeval& time, std::uint64_t threadLogId, const error_id& id,
                  const void* text, std::size_t length);

}  // namespace bex::_zarn_logger_detail
