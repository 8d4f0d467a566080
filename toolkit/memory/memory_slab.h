#pragma once

#include <cstdint>

#include "toolkit/util/atomic/atomic.h"

namespace bex::memory {

// The slab allocator's record of one slab: the fields its double-free report prints, in record order.
// The allocator's owner and other threads change the counters while a report reads them, so every field
// is an atomic word, read with relaxed loads for the report.
struct memory_slab {
  atomic<std::uint64_t> _sharedCount;
  atomic<std::uint64_t> _refCount;
  atomic<std::uint64_t> _completeCount;
  atomic<std::uint64_t> _pMemory;  // address of the slab's memory, the mapping a release unmaps
  atomic<std::uint64_t> _get;
  atomic<std::uint64_t> _allocatedByteCount;  // bytes of that mapping
  atomic<std::uint64_t> _slabId;              // key in the allocator's slab map
  atomic<std::uint64_t> _derefCount;
  atomic<std::uint64_t> _isFreeList;  // non-zero while the slab is on the allocator's free list
  atomic<std::uint64_t> _lastRefCount;
  atomic<std::uint64_t> _lastDerefCount;
  atomic<std::uint64_t> _lastGet;
  atomic<std::uint64_t> _resetCount;
  atomic<std::uint64_t> _reallocCount;
  atomic<std::uint64_t> tid;  // thread id recorded in the slab
};

}  // namespace bex::memory
