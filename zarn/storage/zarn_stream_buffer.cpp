#include "zarn/storage/zarn_stream_buffer.h"

#include <sys/mman.h>

#include <cstring>

#include "toolkit/memory/mmap.h"
#include "toolkit/util/system/system.h"

namespace zarn {

bool stream_buffer::isMapped() const { return data != nullptr && data != MAP_FAILED; }

void stream_buffer::_map(std::uint64_t byteCount) {
  data = static_cast<char*>(bex::mmap(byteCount, 0));
  capacity = byteCount;
}

void stream_buffer::_unmap() {
  if (isMapped()) bex::munmap(data, capacity);
  data = nullptr;
  capacity = 0;
}

void stream_buffer::reserve(std::uint64_t byteCount) {
  if (capacity >= byteCount) return;
  const std::uint64_t mask = bex::system::pageMask();
  const std::uint64_t newCapacity = (byteCount + mask) & ~mask;
  if (isMapped() && capacity != 0) {
    if (void* moved = bex::mremap(data, capacity, newCapacity, MREMAP_MAYMOVE)) {
      data = static_cast<char*>(moved);
      capacity = newCapacity;
      return;
    }
  }
  char* const old = data;
  const std::uint64_t oldCapacity = capacity;
  const bool wasMapped = isMapped();
  _map(newCapacity);
  if (wasMapped) {
    std::memcpy(data, old, used);
    bex::munmap(old, oldCapacity);
  }
}

}  // namespace zarn
