#include "toolkit/memory/slab_dump.h"

#include <cstdint>

#include "toolkit/util/system/system.h"

namespace bex::memory {

namespace {

// A stream over a caller's buffer, for the dump's mix of labels, addresses and numbers.
class buffer_stream : public fast_ostr_stream<string_output_buffer, buffer_stream> {
 public:
  explicit buffer_stream(string_output_buffer& buffer) : fast_ostr_stream(buffer) {}
};

}  // namespace

void dumpSlab(const memory_slab& slab, string_output_buffer& report) {
  buffer_stream out(report);
  out << "\nSlab @ " << static_cast<const void*>(slab._pData);
  out << "\n this                  = " << static_cast<const void*>(&slab);
  out << "\n calling thread        = " << static_cast<std::uint64_t>(bex::system::threadId());
  out << "\n tid                   = " << slab.tid;
  out << "\n _sharedCount          = " << slab._sharedCount.getValue();
  out << "\n _refCount             = " << slab._refCount.getValue();
  out << "\n _derefCount           = " << slab.derefCount();
  out << "\n _get                  = " << slab._get.getValue();
  out << "\n _allocatedByteCount   = " << slab._allocatedByteCount;
  out << "\n _slabId               = " << slab._slabId;
  out << "\n _isFreeList           = " << slab._isFreeList.getValue();
  out << "\n _lastRefCount         = " << slab._lastRefCount.getValue();
  out << "\n _lastDerefCount       = " << slab._lastDerefCount.getValue();
  out << "\n _lastGet              = " << slab._lastGet.getValue();
  out << "\n _resetCount           = " << slab._resetCount.getValue();
  out << "\n _reallocCount         = " << slab._reallocCount.getValue();
  out << "\n _completeCount        = " << slab._completeCount.getValue();
}

}  // namespace bex::memory
