#pragma once

#include <cstdint>

#include "toolkit/util/zarn_string.h"

namespace bex {

// A time interval in nanoseconds, written as people read it, for configured intervals quoted in log
// messages: "1 minutes 30 seconds ". Any thread may use its own values.
class friendly_interval {
 public:
  constexpr explicit friendly_interval(std::uint64_t nanoseconds) noexcept : _nanoseconds(nanoseconds) {}

  std::uint64_t nanoseconds() const noexcept { return _nanoseconds; }

  // Each unit from days down to nanoseconds with its count, largest first: days, hours and minutes when
  // they occur; seconds when they occur and also when nothing smaller remains (so 0 and whole minutes
  // show " seconds "); milliseconds, microseconds and nanoseconds when they occur. Unit words are plural
  // and followed by a space, except a final " nanoseconds".
  zarn::zarn_string asPrettyString() const;

 private:
  std::uint64_t _nanoseconds;
};

}  // namespace bex
