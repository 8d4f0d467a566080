#include "toolkit/util/base/worklist_storage.h"

#include "toolkit/memory/allocate.h"
#include "toolkit/util/system/system.h"
#include "toolkit/util/system/system_memory.h"

namespace bex::worklist_storage {

namespace {

unsigned long wholePages(unsigned long byteCount) noexcept {
  const unsigned long mask = bex::system::pageMask();
  return (byteCount + mask) & ~mask;
}

}  // namespace

void* obtain(unsigned long byteCount) {
  if (isMapped(byteCount)) {
    return bex::system::memory::mmap(wholePages(byteCount), 0);
  }
  return bex::allocate(byteCount);
}

void giveBack(void* array, unsigned long byteCount) noexcept {
  if (isMapped(byteCount)) {
    // A failed unmapping is reported by the mapping routine; the list goes on.
    bex::system::memory::munmap(array, wholePages(byteCount));
  } else {
    bex::deallocate(array);
  }
}

unsigned long footprint(unsigned long byteCount) noexcept {
  return isMapped(byteCount) ? wholePages(byteCount) : byteCount;
}

}  // namespace bex::worklist_storage
