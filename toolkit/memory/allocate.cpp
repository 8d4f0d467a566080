#include "toolkit/memory/allocate.h"

#include "toolkit/util/system/abort.h"

namespace bex::_allocate_detail {

void outOfMemory() { system::abort("allocate failed: out of memory"); }

void outOfZeroedMemory() { system::abort("callocate failed: out of memory"); }

}  // namespace bex::_allocate_detail
