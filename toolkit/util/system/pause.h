#pragma once

#include <sched.h>
#include <time.h>

#include "toolkit/util/system/host.h"

// The pause and yield primitives of spin loops. Any thread may call them.
namespace bex::system {

// Sleeps the shortest time the kernel allows (a 1 ns request).
inline void hard_pause() noexcept {
  const timespec request{0, 1};
  ::nanosleep(&request, nullptr);
}

// One processor pause instruction; a yield of the processor on a tiny host, where spinning only delays
// the thread being waited for.
inline void soft_pause() noexcept {
  if (host::isTiny) {
    ::sched_yield();
  } else {
    __builtin_ia32_pause();
  }
}

inline void sched_yield() noexcept { ::sched_yield(); }
inline void read_sched_yield() noexcept { ::sched_yield(); }
inline void write_sched_yield() noexcept { ::sched_yield(); }

}  // namespace bex::system
