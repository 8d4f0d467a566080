#include "toolkit/memory/mmap_impl.h"

#include <sys/mman.h>

#include <utility>

#include "toolkit/util/system/abort.h"
#include "toolkit/util/system/system_memory.h"

namespace bex::memory {

mmap_impl::mmap_impl(map_function map, unmap_function unmap) : _mmap(std::move(map)), _munmap(std::move(unmap)) {}

void* mmap_impl::mmap(std::uint64_t byteCount, int flags) const {
  if (!_mmap) {
    return bex::system::memory::mmap(byteCount, flags);
  }
  void* address = _mmap(byteCount, flags);
  if (address == nullptr || address == MAP_FAILED) [[unlikely]] {
    bex::system::abort("allocate failed: out of memory");
  }
  return address;
}

void mmap_impl::munmap(void* address, std::uint64_t byteCount) const {
  if (_munmap) {
    _munmap(address, byteCount);
  } else {
    bex::system::memory::munmap(address, byteCount);
  }
}

}  // namespace bex::memory
