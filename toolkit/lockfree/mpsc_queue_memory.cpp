#include "toolkit/lockfree/mpsc_queue_memory.h"

#include <cstring>

#include "toolkit/memory/allocate.h"
#include "toolkit/util/system/system.h"
#include "toolkit/util/system/system_memory.h"

namespace bex::lockfree::mpsc_queue_memory {

std::uint64_t roundedByteCount(std::uint64_t neededByteCount) noexcept {
  const std::uint64_t mask = system::pageMask();
  return (neededByteCount + mask) & ~mask;
}

void* allocate(std::uint64_t neededByteCount) {
  const std::uint64_t byteCount = roundedByteCount(neededByteCount);
  if (isMapped(neededByteCount)) {
    // Anonymous mappings arrive zero-filled; a refused one ends the process inside mmap.
    return system::memory::mmap(byteCount, 0);
  }
  void* block = memory::aligned::allocate<128>(byteCount);
  std::memset(block, 0, byteCount);
  return block;
}

void deallocate(void* block, std::uint64_t neededByteCount) noexcept {
  if (isMapped(neededByteCount)) {
    system::memory::munmap(block, roundedByteCount(neededByteCount));
    return;
  }
  memory::aligned::deallocate(block);
}

}  // namespace bex::lockfree::mpsc_queue_memory
