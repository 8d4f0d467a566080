#include "toolkit/memory/mpsc_slab_allocator_report.h"

#include <cstdio>

#include "toolkit/util/system/system.h"

namespace bex::memory::_mpsc_slab_allocator_detail {

void appendDoubleFreeHeading(string_ostr_stream& report, const double_free_facts& facts) {
  report << "mpsc_slab_allocator double free:";
  report << "\n calling thread = " << bex::system::threadId();
  report << "\n in hash set    = " << (facts.inSlabSet ? 1 : 0);
  report << "\n p_             = " << static_cast<const void*>(facts.slab);
  report << "\n _tid           = " << facts.tid;
  report << "\n _pCurrentSlab  = " << static_cast<const void*>(facts.pCurrentSlab);
  report << "\n _freeSlabCount = " << facts.freeSlabCount;
}

void writeDoubleFreeReport(const string_ostr_stream& report) {
  std::fprintf(stderr, "%s\n", report.asString().c_str());
}

}  // namespace bex::memory::_mpsc_slab_allocator_detail
