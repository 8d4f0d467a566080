#pragma once

#include <atomic>
#include <cstdint>

#include "toolkit/util/system/time.h"
#include "toolkit/util/system/tsc.h"

// The clock that times the adaptive slab sizes of the slab allocators: the processor's time-stamp counter,
// converted to seconds with bex::system::time::g_ticksToSecondsMultiplier. Tests install a tick source of
// their own (and set the multiplier through bex::system::time::setFrequency) to drive the sizes without
// sleeping.
namespace bex::memory::slab_clock {

using tick_source = std::uint64_t (*)() noexcept;

namespace _slab_clock_detail {
inline std::uint64_t readTsc() noexcept { return bex::system::tsc::read(); }
inline std::atomic<tick_source> g_tickSource{&readTsc};
}  // namespace _slab_clock_detail

// The current tick count.
inline std::uint64_t now() noexcept { return _slab_clock_detail::g_tickSource.load(std::memory_order_relaxed)(); }

// Seconds from tick count `from` to tick count `to`; 0 when `to` is not later.
inline double secondsBetween(std::uint64_t from, std::uint64_t to) noexcept {
  return to > from ? static_cast<double>(to - from) * bex::system::time::g_ticksToSecondsMultiplier : 0.0;
}

// Replaces the tick source; null puts the time-stamp counter back. For tests, before the allocators they
// drive are used.
inline void setTickSource(tick_source source) noexcept {
  _slab_clock_detail::g_tickSource.store(source != nullptr ? source : &_slab_clock_detail::readTsc,
                                         std::memory_order_relaxed);
}

}  // namespace bex::memory::slab_clock
