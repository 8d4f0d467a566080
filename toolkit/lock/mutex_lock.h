#pragma once

#include "toolkit/util/adaptive_mutex.h"

namespace bex::lock {

// The toolkit's thin wrapper of an adaptive POSIX mutex (PTHREAD_MUTEX_ADAPTIVE_NP): `lock`, `unlock`,
// and `try_lock` (true when taken). It must be unlocked when destroyed.
using mutex_lock = ::bex::adaptive_mutex;

}  // namespace bex::lock
