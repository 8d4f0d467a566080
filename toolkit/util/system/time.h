#pragma once

#include <time.h>

#include <cstdint>

// Elapsed-time measurement and the tick-rate facts of the time-stamp counter.
//
// The variables are written only by bex::system::init during start-up and read directly, without a
// call, on hot paths afterwards: tick conversions are precomputed so that no measurement divides.
namespace bex::system::time {

extern clockid_t g_monotonicClockId;  // CLOCK_MONOTONIC_RAW on kernels after 2.6.27
extern clockid_t g_realtimeClockId;
extern double g_monotonicMinElapsedTime;  // resolution of the monotonic clock, in seconds
extern std::uint64_t g_coreFrequency;     // base frequency in Hz
extern std::uint64_t g_ticksPerSecond;
extern std::uint64_t g_ticksPerMilliSecond;
extern std::uint64_t g_ticksPerMicroSecond;
extern double g_secondsToTicksMultiplier;
extern double g_ticksToSecondsMultiplier;  // 0 when the frequency is unknown
extern double g_ticksToMicroSecondsMultiplier;
// RDTSCP and an invariant counter, and ZARN_VALGRIND unset or empty.
extern bool g_isTscInvariant;

// Derives the tick variables from a base frequency in Hz.
void setFrequency(std::uint64_t hertz) noexcept;

// Seconds since the epoch.
std::int64_t now() noexcept;
// The real-time clock.
int now(timespec* time) noexcept;

// The monotonic clock in nanoseconds.
inline std::uint64_t monotonicTime() noexcept {
  timespec time;
  ::clock_gettime(g_monotonicClockId, &time);
  return static_cast<std::uint64_t>(time.tv_sec) * 1000000000ULL + static_cast<std::uint64_t>(time.tv_nsec);
}
inline int monotonicTime(timespec* time) noexcept { return ::clock_gettime(g_monotonicClockId, time); }

inline double monotonicTimeInSeconds(std::uint64_t nanoseconds) noexcept {
  return static_cast<double>(nanoseconds) * 1e-9;
}
inline double elapsedTimeFromDeltaTime(std::uint64_t nanoseconds) noexcept {
  return static_cast<double>(nanoseconds) * 1e-9;
}

// Seconds between two monotonic readings (or from one to now). An end that is not after the start
// gives the clock's resolution, so that rates computed from it stay finite.
inline double elapsedTime(std::uint64_t start, std::uint64_t end) noexcept {
  return end > start ? elapsedTimeFromDeltaTime(end - start) : g_monotonicMinElapsedTime;
}
inline double elapsedTime(std::uint64_t start) noexcept { return elapsedTime(start, monotonicTime()); }

}  // namespace bex::system::time
