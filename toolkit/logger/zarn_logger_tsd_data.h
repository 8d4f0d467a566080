#pragma once

#include <cstdint>

#include "toolkit/logger/log_level.h"
#include "toolkit/util/zarn_string.h"

namespace bex::_zarn_logger_detail {

// What the logger keeps for one thread that logs: its log id and the header
// texts of its log lines, built once so that the logging thread only copies
// them. Written once by its own thread before any of its records is queued;
// read by the logging thread. The logger owns every record it created and
// frees them when it is destroyed.
class zarn_logger_tsd_data {
 public:
  static constexpr unsigned header_count = 9;

  explicit zarn_logger_tsd_data(std::uint64_t threadLogId);

  std::uint64_t threadLogId() const { return _threadLogId; }

  // " [N] level: " for a level byte: "none" for 0, else the name of its
  // lowest set bit.
  const zarn::zarn_string& header(std::uint8_t levelByte) const { return _headers[logLevelIndex(levelByte)]; }

 private:
  std::uint64_t _threadLogId;
  zarn::zarn_string _headers[header_count];
};

}  // namespace bex::_zarn_logger_detail
