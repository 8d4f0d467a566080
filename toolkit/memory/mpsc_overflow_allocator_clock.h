#pragma once

#include <cstdint>

// The clock that times the adaptive slab sizes of the overflow allocators: the processor's time-stamp
// counter, converted to seconds with bex::system::time::g_ticksToSecondsMultiplier. Tests install a
// source of their own so that slab sizes can be driven without sleeping.
namespace bex::memory::overflow_clock {

using tick_function = std::uint64_t (*)() noexcept;

// The current reading of the installed source.
std::uint64_t now() noexcept;

// Makes `source` the clock (null: the time-stamp counter) and returns the source used before. For tests;
// any thread may read the clock meanwhile.
tick_function install(tick_function source) noexcept;

}  // namespace bex::memory::overflow_clock
