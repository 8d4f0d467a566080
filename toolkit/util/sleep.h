#pragma once

#include <cstdint>

namespace bex {

// Sleeps at least `nanoseconds`, resuming with the remaining time whenever a signal interrupts the
// sleep, so that signal handlers never shorten a wait. Always returns 0.
int nanosleep(std::uint64_t nanoseconds) noexcept;

}  // namespace bex
