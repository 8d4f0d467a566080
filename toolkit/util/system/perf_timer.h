#pragma once

#include <time.h>

#include <cstdint>

#include "toolkit/util/system/time.h"
#include "toolkit/util/system/tsc.h"

namespace bex::system {

// Times one interval of one thread, on the processor's time-stamp counter when it is invariant (no
// system call per reading) or else on the real-time clock in nanoseconds. A new timer is stopped at 0;
// `start` runs it, `stop` freezes its elapsed time.
class perf_timer {
 public:
  explicit perf_timer(bool useTsc = time::g_isTscInvariant) noexcept : _useTsc(useTsc) {}

  // A reading of the chosen clock: time-stamp counter ticks, or real-time nanoseconds.
  static std::uint64_t ticks(bool useTsc) noexcept {
    if (useTsc) {
      return tsc::read();
    }
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000000ULL + static_cast<std::uint64_t>(now.tv_nsec);
  }

  void start() noexcept {
    _start = ticks(_useTsc);
    _stopped = false;
  }
  void stop() noexcept {
    _stop = ticks(_useTsc);
    _stopped = true;
  }

  // Seconds from the start to the stop, or to now while the timer runs.
  double elapsedTime() const noexcept {
    const std::uint64_t end = _stopped ? _stop : ticks(_useTsc);
    if (_useTsc) {
      return static_cast<double>(end) * time::g_ticksToSecondsMultiplier -
             static_cast<double>(_start) * time::g_ticksToSecondsMultiplier;
    }
    // The real-time clock may be stepped back; that interval counts as none, not as centuries.
    return end > _start ? static_cast<double>(end - _start) * 1e-9 : 0.0;
  }

 private:
  std::uint64_t _start = 0;
  std::uint64_t _stop = 0;
  bool _stopped = true;
  bool _useTsc;
};

}  // namespace bex::system
