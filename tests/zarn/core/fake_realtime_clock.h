#pragma once

#include <time.h>

#include <cstdint>

#include "zarn/core/zarn_iso_timestamp.h"

namespace zarn::testing {

// A real-time clock that stands where the test puts it. Installed for the life of the object; the real
// clock comes back after.
class fake_realtime_clock {
 public:
  fake_realtime_clock() { zarn_iso_timestamp::setClock(&read); }
  ~fake_realtime_clock() { zarn_iso_timestamp::setClock(nullptr); }
  fake_realtime_clock(const fake_realtime_clock&) = delete;
  fake_realtime_clock& operator=(const fake_realtime_clock&) = delete;

  void set(std::int64_t seconds, std::int64_t nanoseconds) { s_time = timespec{seconds, nanoseconds}; }

 private:
  static int read(clockid_t, timespec* time) {
    *time = s_time;
    return 0;
  }

  static inline timespec s_time{};
};

}  // namespace zarn::testing
