#pragma once

#include <functional>

// Decides at start-up whether this (main) build may run on the host or the compatibility build must run
// in its place. The main build executes the CRC32 and carry-less multiply instructions and reads the
// time-stamp counter without testing for them, so the program entry asks here before anything else runs.
namespace zarn::zarn_compatibility_mode {

// The processor facts the decision rests on.
struct processor_facts {
  bool sse42 = false;
  bool pclmulqdq = false;
  bool invariantTsc = false;
};

// Returns the value of an environment variable, or null when it is not set.
using environment_lookup = std::function<const char*(const char*)>;

// True when the main build may run: ZARN_VALGRIND set (any value) forces true; otherwise
// ZARN_PLATFORM_COMPAT set (any value) forces false; otherwise the processor needs SSE4.2, PCLMULQDQ and an
// invariant time-stamp counter.
bool fullPlatformCompatibility(const processor_facts& processor, const environment_lookup& environment);

// The same for this process and host, from the host facts; bex::system::init must have run.
bool fullPlatformCompatibility();

}  // namespace zarn::zarn_compatibility_mode
