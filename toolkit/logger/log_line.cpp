#include "toolkit/logger/log_line.h"

#include "toolkit/util/iso_timestamp.h"

namespace bex::_zarn_logger_detail {

namespace {

// What the timestamp writer needs: the date and time, microseconds and offset.
constexpr std::size_t timestamp_room = 32;

}  // namespace

void buildLogLine(log_stream_buffer& line, const timeval& time, const zarn::zarn_string& header, const error_id& id,
                  const void* text, std::size_t length) {
  line.clear();
  char stamp[timestamp_room];
  line.append(stamp, iso_timestamp::serialize_utc_with_offset(stamp, sizeof stamp, time));
  line.append(header.data(), header.length());
  char identifier[error_id::max_text_length + 1];
  const std::size_t identifierLength = id.writeText(identifier);
  identifier[identifierLength] = ' ';
  line.append(identifier, identifierLength + 1);
  line.append(text, length);
}

}  // namespace bex::_zarn_logger_detail
