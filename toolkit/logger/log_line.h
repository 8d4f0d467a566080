#pragma once

#include <sys/time.h>

#include <cstddef>

#include "toolkit/errors/error_id.h"
#include "toolkit/logger/log_stream_buffer.h"
#include "toolkit/util/zarn_string.h"

namespace bex::_zarn_logger_detail {

// Builds one log line in `line`, whose old text is dropped and whose memory
// is kept: the local time of `time` with microseconds and, unless it is zero,
// the UTC offset; the thread's `header` (" [N] level: "); the identifier; a
// space; and the record's text byte for byte.
void buildLogLine(log_stream_buffer& line, const timeval& time, const zarn::zarn_string& header, const error_id& id,
                  const void* text, std::size_t length);

}  // namespace bex::_zarn_logger_detail
