#include "toolkit/logger/zarn_logger_tsd_data.h"

#include "toolkit/util/fast_itoa.h"

namespace bex::_zarn_logger_detail {

zarn_logger_tsd_data::zarn_logger_tsd_data(std::uint64_t threadLogId) : _threadLogId(threadLogId) {
  char digits[20];
  zarn::zarn_string prefix(" [");
  prefix.append(digits, std::size_t(fast_itoa::ltoa(digits, threadLogId) - digits));
  prefix.append("] ");
  for (unsigned index = 0; index < header_count; ++index) {
    zarn::zarn_string& header = _headers[index];
    header = prefix;
    header.append(logLevelName(index == 0 ? 0 : std::uint8_t(1u << (index - 1))));
    header.append(": ");
  }
}

}  // namespace bex::_zarn_logger_detail
