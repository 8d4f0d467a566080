#include "toolkit/util/spsc_stream_impl_buffer.h"

#include <algorithm>

#include "toolkit/memory/mmap.h"
#include "toolkit/util/system/abort.h"

namespace bex::_spsc_stream_impl_buffer_detail {

namespace {

constexpr std::uint64_t kUnit = 4096;

std::uint64_t wholeUnits(std::uint64_t count) noexcept { return std::max(kUnit, (count + kUnit - 1) / kUnit * kUnit); }

}  // namespace

void reserve(char*& base, std::uint64_t length, std::uint64_t& capacity, std::uint64_t count) {
  if (capacity >= count) {
    return;
  }
  if (capacity == 0) {
    const std::uint64_t size = wholeUnits(count);
    void* mapped = bex::mmap(size, 0);
    if (mapped == nullptr) {
      bex::system::abort("spsc_stream_impl_buffer allocation failed: out of memory");
    }
    base = static_cast<char*>(mapped);
    capacity = size;
    return;
  }
  const std::uint64_t size = wholeUnits(std::max(2 * capacity, count));
  if (bex::mremap(base, capacity, size, 0) == nullptr) {
    // The address space after the mapping is taken: move to a new mapping.
    char* moved = static_cast<char*>(bex::mmap(size, 0));
    std::memcpy(moved, base, length);
    bex::munmap(base, capacity);
    base = moved;
  }
  capacity = size;
}

void release(char* base, std::uint64_t capacity) noexcept {
  if (base != nullptr) {
    bex::munmap(base, capacity);
  }
}

}  // namespace bex::_spsc_stream_impl_buffer_detail
