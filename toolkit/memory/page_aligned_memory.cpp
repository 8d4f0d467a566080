#include "toolkit/memory/page_aligned_memory.h"

#include <errno.h>
#include <sys/mman.h>

#include <cstring>
#include <limits>

#include "toolkit/util/system/abort.h"
#include "toolkit/util/system/strerror.h"
#include "toolkit/util/system/system.h"
#include "toolkit/util/system/system_memory.h"
#include "toolkit/util/zarn_string.h"

namespace bex {

namespace {

[[noreturn]] void outOfMemory() { system::abort("mmap failed: out of memory"); }

// A size too large to express in whole pages cannot be mapped either: it counts as exhausted memory.
std::uint64_t roundToPages(std::uint64_t byteCount) {
  const std::uint64_t mask = system::pageMask();
  if (byteCount > std::numeric_limits<std::uint64_t>::max() - mask) {
    outOfMemory();
  }
  return (byteCount + mask) & ~mask;
}

std::uint64_t pagesAsBytes(std::uint64_t pageCount) {
  std::uint64_t byteCount;
  if (__builtin_mul_overflow(pageCount, system::pageByteCount(), &byteCount)) {
    outOfMemory();
  }
  return byteCount;
}

void* mapRegion(std::uint64_t byteCount) {
  void* memory = system::memory::mmap(byteCount, 0);
  if (memory == nullptr) {
    outOfMemory();
  }
  return memory;
}

// The unmapping function has logged the refusal and kept errno.
void unmapRegion(void* memory, std::uint64_t byteCount) {
  if (system::memory::munmap(memory, byteCount) != 0) {
    system::abort("page_aligned_memory munmap failed with errno = " + error::strerror(errno));
  }
}

}  // namespace

page_aligned_memory::page_aligned_memory(std::uint64_t pageCount) { _memory = _map(pagesAsBytes(pageCount)); }

page_aligned_memory::~page_aligned_memory() { _unmap(); }

std::uint64_t page_aligned_memory::pages() const noexcept { return _byteCount / system::pageByteCount(); }

void page_aligned_memory::reservePages(std::uint64_t pageCount) {
  const std::uint64_t needed = pagesAsBytes(pageCount);
  if (needed > _byteCount) {
    _grow(needed);
  }
}

void page_aligned_memory::reserveSize(std::uint64_t byteCount) {
  if (byteCount > _byteCount) {
    _grow(roundToPages(byteCount));
  }
}

void page_aligned_memory::clear() { _unmap(); }

void* page_aligned_memory::_map(std::uint64_t byteCount) {
  _byteCount = byteCount;
  return mapRegion(byteCount);
}

void page_aligned_memory::_unmap() {
  if (_memory != nullptr) {
    unmapRegion(_memory, _byteCount);
    _memory = nullptr;
    _byteCount = 0;
  }
}

void page_aligned_memory::_grow(std::uint64_t byteCount) {
  if (_memory == nullptr) {
    _memory = _map(byteCount);
    return;
  }
  // Owners fill the region as it grows, so its contents must survive a move.
  if (void* moved = system::memory::mremap(_memory, _byteCount, byteCount, MREMAP_MAYMOVE); moved != nullptr) {
    _memory = moved;
    _byteCount = byteCount;
    return;
  }
  // Refused even where it may move: copy into a fresh region.
  void* fresh = mapRegion(byteCount);
  std::memcpy(fresh, _memory, _byteCount);
  _unmap();
  _memory = fresh;
  _byteCount = byteCount;
}

}  // namespace bex
