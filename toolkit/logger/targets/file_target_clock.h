#pragma once

#include <cstdint>
#include <ctime>

namespace bex::_file_logger_detail {

// The clocks the file targets read, as a table so that tests can move time
// without sleeping.
struct file_target_clock {
  // Seconds since the epoch: the time that file names show.
  std::time_t (*wallSeconds)();
  // Whole seconds of the coarse monotonic clock: pauses after a full disk
  // and between attempts to open a file.
  std::int64_t (*monotonicSeconds)();
};

// The system's clocks.
const file_target_clock& systemFileTargetClock();

}  // namespace bex::_file_logger_detail
