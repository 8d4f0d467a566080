#pragma once

#include <cstdint>

#include "toolkit/memory/mmap.h"
#include "toolkit/util/zarn_string.h"

// The system layer's names for the accounted mapping functions of toolkit/memory/mmap.h, through which
// most components map memory. Each forwards its arguments unchanged and returns the answer.
namespace bex::system::memory {

inline void* mmap(std::uint64_t byteCount, int flags) { return bex::mmap(byteCount, flags); }
inline void* mmap(std::uint64_t byteCount, int protection, int flags, std::uint64_t offset) {
  return bex::mmap(byteCount, protection, flags, offset);
}
inline void* mmap(const zarn::zarn_string& name, std::uint64_t byteCount, int protection, int flags, int fd,
                  std::uint64_t offset) {
  return bex::mmap(name, byteCount, protection, flags, fd, offset);
}
inline void* mmap(const zarn::zarn_string& name, void* address, std::uint64_t byteCount, int protection, int flags,
                  int fd, std::uint64_t offset) {
  return bex::mmap(name, address, byteCount, protection, flags, fd, offset);
}
inline int munmap(void* address, std::uint64_t byteCount) { return bex::munmap(address, byteCount); }
inline int munmap(const zarn::zarn_string& name, void* address, std::uint64_t byteCount) {
  return bex::munmap(name, address, byteCount);
}
inline void* mremap(void* address, std::uint64_t oldByteCount, std::uint64_t newByteCount, int flags) {
  return bex::mremap(address, oldByteCount, newByteCount, flags);
}
inline int mprotect(void* address, std::uint64_t byteCount, int protection) {
  return bex::mprotect(address, byteCount, protection);
}
inline int mprotect(const zarn::zarn_string& name, void* address, std::uint64_t byteCount, int protection) {
  return bex::mprotect(name, address, byteCount, protection);
}

}  // namespace bex::system::memory
