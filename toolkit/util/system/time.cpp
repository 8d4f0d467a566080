#include "toolkit/util/system/time.h"

namespace bex::system::time {

clockid_t g_monotonicClockId = CLOCK_MONOTONIC;
clockid_t g_realtimeClockId = CLOCK_REALTIME;
double g_monotonicMinElapsedTime = 0.0;
std::uint64_t g_coreFrequency = 0;
std::uint64_t g_ticksPerSecond = 0;
std::uint64_t g_ticksPerMilliSecond = 0;
std::uint64_t g_ticksPerMicroSecond = 0;
double g_secondsToTicksMultiplier = 0.0;
double g_ticksToSecondsMultiplier = 0.0;
double g_ticksToMicroSecondsMultiplier = 0.0;
bool g_isTscInvariant = false;

void setFrequency(std::uint64_t hertz) noexcept {
  g_coreFrequency = hertz;
  g_ticksPerSecond = hertz;
  g_ticksPerMilliSecond = hertz / 1000;
  g_ticksPerMicroSecond = hertz / 1000000;
  const double frequency = static_cast<double>(hertz);
  g_secondsToTicksMultiplier = frequency;
  g_ticksToSecondsMultiplier = hertz == 0 ? 0.0 : 1.0 / frequency;
  g_ticksToMicroSecondsMultiplier = hertz == 0 ? 0.0 : 1000000.0 / frequency;
}

std::int64_t now() noexcept { return static_cast<std::int64_t>(::time(nullptr)); }

int now(timespec* time) noexcept { return ::clock_gettime(g_realtimeClockId, time); }

}  // namespace bex::system::time
