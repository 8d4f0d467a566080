#pragma once

#include <cstdint>

namespace bex::memory {

// The counters of one memory cache at one moment, as `mpsc_memory_cache::getStats` reads them without a
// lock (each field on its own; two fields may belong to slightly different moments). The reports derive
// "active count" as getCount - putCount and "cached count" as allocationCount - evictionCount.
struct cache_stats {
  std::uint64_t allocationCount = 0;  // blocks obtained from the heap or by mapping
  std::uint64_t evictionCount = 0;    // blocks evicted (freed, or waiting to be freed)
  std::uint64_t getCount = 0;         // blocks handed out
  std::uint64_t putCount = 0;         // blocks returned
  std::uint64_t hitCount = 0;         // blocks handed out from cached memory
  std::uint64_t byteCount = 0;        // bytes held: blocks not evicted, plus overflow slabs and mappings
  // The overflow allocator's figures; all 0 unless the cache has overflow enabled or fixed.
  std::uint64_t overflowGetByteCount = 0;     // bytes handed out from overflow memory
  std::uint64_t overflowPutByteCount = 0;     // overflow bytes returned
  std::uint64_t overflowActiveByteCount = 0;  // overflowGetByteCount - overflowPutByteCount
  std::uint64_t overflowMappedByteCount = 0;  // overflow bytes mapped minus unmapped
  std::uint64_t overflowGetCount = 0;         // blocks handed out from overflow memory
  std::uint64_t overflowPutCount = 0;         // overflow blocks returned
};

}  // namespace bex::memory
