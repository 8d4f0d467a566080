#pragma once

#include <sched.h>

#include <cstdint>

#include "toolkit/util/system/host.h"

namespace bex {

// The processor operations a back-off step uses; tests substitute counting versions.
struct hardware_spin_ops {
  static void relax() noexcept { __builtin_ia32_pause(); }
  static void yield() noexcept { ::sched_yield(); }
  static bool isTiny() noexcept { return system::host::isTiny; }
};

// The back-off step of every spin loop: 1, 2, 4, 8 and 16 pause instructions on the first five
// steps (31 in all), then a yield of the processor on every later step. On a tiny host every step
// yields, since the thread being waited for cannot run while this one spins.
//
// A spin loop makes a fresh object per wait; it belongs to that one thread. A counter of 0 makes
// every step do nothing.
template <typename Ops>
class basic_spin_pause {
 public:
  static constexpr std::uint64_t kMaxPauseCount = 16;

  basic_spin_pause() noexcept = default;
  explicit basic_spin_pause(std::uint64_t pauseCount) noexcept : _count(pauseCount) {}

  void pause() noexcept {
    if (Ops::isTiny() || _count > kMaxPauseCount) {
      Ops::yield();
      return;
    }
    for (std::uint64_t i = 0; i < _count; ++i) {
      if (Ops::isTiny()) {
        Ops::yield();
        break;
      }
      Ops::relax();
    }
    _count <<= 1;
  }

  std::uint64_t pauseCount() const noexcept { return _count; }

 private:
  std::uint64_t _count = 1;
};

using spin_pause = basic_spin_pause<hardware_spin_ops>;

}  // namespace bex
