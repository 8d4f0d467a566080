#include "toolkit/logger/log_line.h"

#include <ctime>

#include "toolkit/logger/log_level.h"

namespace bex::_zarn_logger_detail {

namespace {

void writeDigits(char* out, long value, int count) {
    for (int i = count - 1; i >= 0; --i, value /= 10) out[i] = char('0' + value % 10);
}

}  // namespace

std::size_t writeLogTimestamp(char* out, const timeval& time) {
    std::tm local{};
    const std::time_t seconds = time.tv_sec;
    localtime_r(&seconds, &local);
    writeDigits(out, long(local.tm_year) + 1900, 4);
    out[4] = '-';
    writeDigits(out + 5, local.tm_mon + 1, 2);
    out[7] = '-';
    writeDigits(out + 8, local.tm_mday, 2);
    out[10] = 'T';
    writeDigits(out + 11, local.tm_hour, 2);
    out[13] = ':';
    writeDigits(out + 14, local.tm_min, 2);
    out[16] = ':';
    writeDigits(out + 17, local.tm_sec, 2);
    out[19] = '.';
    writeDigits(out + 20, long(time.tv_usec), 6);
    if (local.tm_gmtoff == 0) return 26;
    const long offsetMinutes = (local.tm_gmtoff < 0 ? -local.tm_gmtoff : local.tm_gmtoff) / 60;
    out[26] = local.tm_gmtoff < 0 ? '-' : '+';
    writeDigits(out + 27, offsetMinutes / 60, 2);
    out[29] = ':';
    writeDigits(out + 30, offsetMinutes % 60, 2);
    return 32;
}

void buildLogLine(log_stream_buffer& line, const timeval& time, std::uint64_t threadLogId, const error_id& id,
                  const void* text, std::size_t length) {
    line.clear();
    char stamp[log_timestamp_room];
    line.append(stamp, writeLogTimestamp(stamp, time));
    line.append(" [", 2);
    line.append_intrinsic<unsigned long>(threadLogId);
    line.append("] ", 2);
    line.append(logLevelName(id.level));
    line.append(": ", 2);
    char identifier[error_id::max_text_length];
    line.append(identifier, id.writeText(identifier));
    line.append(" ", 1);
    line.append(text, length);
}

}  // namespace bex::_zarn_logger_detail
