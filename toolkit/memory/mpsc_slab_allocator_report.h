#pragma once

#include <cstdint>

#include "toolkit/memory/memory_slab.h"
#include "toolkit/util/ostr_stream.h"

namespace bex::memory::_mpsc_slab_allocator_detail {

// The allocator's state that heads a double-free report.
struct double_free_facts {
  const memory_slab* slab;  // the slab being released
  bool inSlabSet;           // its id is in the allocator's slab set now
  std::int32_t tid;         // the allocator's owner
  const memory_slab* pCurrentSlab;
  std::uint64_t freeSlabCount;
};

// Starts a double-free report: the heading line, then the calling thread and the facts, one line each.
// The allocator appends the slab blocks (`dumpSlab`) and hands the text to `writeDoubleFreeReport`.
void appendDoubleFreeHeading(string_ostr_stream& report, const double_free_facts& facts);

// Writes the finished report and a line end to standard error.
void writeDoubleFreeReport(const string_ostr_stream& report);

}  // namespace bex::memory::_mpsc_slab_allocator_detail
