#pragma once

#include <cstdint>

#include "toolkit/util/zarn_string.h"

namespace zarn {

// One row of the statistics component's memory-cache table: the sums over one named cache type or one
// slab allocator registry, as read at one moment (the counters move while they are read, so a record is
// not an exact snapshot). The message cache reports through the same record as type 0.
//
// For a named cache `efficiency` is hits per get (0 before the first get); for a slab allocator registry it
// is bytes in use per mapped byte in use (1 while nothing is mapped).
struct zarn_memory_cache_stats {
  std::uint64_t type = 0;
  zarn_string name;
  std::uint64_t byteCount = 0;
  std::uint64_t allocationCount = 0;
  std::uint64_t evictionCount = 0;
  std::uint64_t hitCount = 0;
  std::uint64_t getCount = 0;
  double efficiency = 0.0;
  std::uint64_t cachedCount = 0;
  std::uint64_t overflowMappedByteCount = 0;
};

}  // namespace zarn
