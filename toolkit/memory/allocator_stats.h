#pragma once

#include "toolkit/util/zarn_string.h"

namespace bex {

// The facade of per-thread allocation statistics. Statistics are switched off in this server, so the
// hooks do nothing; they exist because the thread monitor calls them for every monitored thread.
class allocator_stats {
 public:
  static void registerThread(const zarn::zarn_string& /*name*/) noexcept {}
  static void deregisterThread(const zarn::zarn_string& /*name*/) noexcept {}
};

}  // namespace bex
