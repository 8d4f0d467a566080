#include "toolkit/memory/allocate.h"

#include <cstdlib>

#include "toolkit/util/system/abort.h"

namespace bex {

namespace _allocate_detail {

void outOfMemory() { system::abort("allocate failed: out of memory"); }

}  // namespace _allocate_detail

void* allocate(std::uint64_t byteCount) {
  void* block = std::malloc(byteCount);
  if (block == nullptr) {
    _allocate_detail::outOfMemory();
  }
  return block;
}

void* callocate(std::uint64_t byteCount) {
  void* block = std::calloc(1, byteCount);
  if (block == nullptr) {
    _allocate_detail::outOfMemory();
  }
  return block;
}

void deallocate(void* address) noexcept { std::free(address); }

}  // namespace bex
