#include "toolkit/logger/targets/file_target_clock.h"

#include <time.h>

namespace bex::_file_logger_detail {

namespace {

std::time_t systemWallSeconds() { return std::time(nullptr); }

std::int64_t systemMonotonicSeconds() {
  timespec now;
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return now.tv_sec;
}

}  // namespace

const file_target_clock& systemFileTargetClock() {
  static constexpr file_target_clock clock{&systemWallSeconds, &systemMonotonicSeconds};
  return clock;
}

}  // namespace bex::_file_logger_detail
