#include "toolkit/util/base/hash_table_memory.h"

#include "toolkit/memory/allocate.h"
#include "toolkit/util/system/abort.h"
#include "toolkit/util/system/system.h"

namespace bex::base::hash_table_memory {

void* allocate(unsigned long byteCount) { return bex::memory::aligned::allocate<128>(byteCount); }

void deallocate(void* block) noexcept { bex::memory::aligned::deallocate(block); }

unsigned long pageRound(unsigned long byteCount) noexcept {
  const unsigned long mask = bex::system::pageMask();
  return (byteCount + mask) & ~mask;
}

void brokenInvariant(const char* what) noexcept { bex::system::abort(what); }

void* allocateSmall(unsigned long byteCount) { return bex::allocate(byteCount); }

void deallocateSmall(void* block) noexcept { bex::deallocate(block); }

}  // namespace bex::base::hash_table_memory
