#pragma once

#include "toolkit/memory/memory_slab.h"
#include "toolkit/util/ostr_stream.h"

namespace bex::memory {

// Appends the diagnostic dump of one slab to a report: "\nSlab @ " and the slab memory's address, then
// one line per field ("\n <name padded to 22> = <value>"), addresses as 0x and 16 upper-case hex
// digits, counters in decimal; no line end after the last. The values are a snapshot read while other
// threads may still change them. The slab allocator's double-free report calls it for every slab it
// lists, under the allocator's lock.
void dumpSlab(const memory_slab& slab, string_output_buffer& report);

// The same for any text stream writing into a `string_output_buffer`.
template <typename Stream>
void dumpSlab(const memory_slab& slab, fast_ostr_stream<string_output_buffer, Stream>& report) {
  dumpSlab(slab, report.getBuffer());
}

}  // namespace bex::memory
