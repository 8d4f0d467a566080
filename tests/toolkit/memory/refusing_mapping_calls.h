#pragma once

#include <errno.h>
#include <sys/mman.h>

#include <cstdint>
#include <vector>

#include "toolkit/memory/mmap.h"

namespace bex::memory::testing {

// Mapping system calls that refuse on demand, on a clock that only sleeps move: the first `refusals`
// mappings fail with `error`; unmappings fail while `refuseUnmap` is set and resizes while `refuseRemap`
// is; mappings succeed with a null address while `mapAtNull` is set. Everything else reaches the system.
struct refusing_system {
  static inline int refusals = 0;
  static inline int error = ENOMEM;
  static inline bool refuseUnmap = false;
  static inline bool refuseRemap = false;
  static inline bool mapAtNull = false;
  static inline std::vector<int> flagsSeen;
  static inline std::uint64_t clock = 0;
  static inline int sleeps = 0;

  static void reset(int refuse, int withError) {
    refusals = refuse;
    error = withError;
    refuseUnmap = false;
    refuseRemap = false;
    mapAtNull = false;
    flagsSeen.clear();
    clock = 0;
    sleeps = 0;
  }
  static void* map(void* address, std::uint64_t byteCount, int protection, int flags, int fd, std::uint64_t offset) {
    flagsSeen.push_back(flags);
    if (refusals > 0) {
      --refusals;
      errno = error;
      return MAP_FAILED;
    }
    if (mapAtNull) {
      return nullptr;
    }
    return _mmap_detail::systemCalls().map(address, byteCount, protection, flags, fd, offset);
  }
  static int unmap(void* address, std::uint64_t byteCount) {
    if (refuseUnmap) {
      errno = EBUSY;
      return -1;
    }
    return _mmap_detail::systemCalls().unmap(address, byteCount);
  }
  static void* remap(void* address, std::uint64_t oldByteCount, std::uint64_t newByteCount, int flags) {
    if (refuseRemap) {
      errno = ENOMEM;
      return MAP_FAILED;
    }
    return _mmap_detail::systemCalls().remap(address, oldByteCount, newByteCount, flags);
  }
  static int protect(void* address, std::uint64_t byteCount, int protection) {
    return _mmap_detail::systemCalls().protect(address, byteCount, protection);
  }
  static void sleep(std::uint64_t nanoseconds) {
    ++sleeps;
    clock += nanoseconds;
  }
  static std::uint64_t now() { return clock; }

  static constexpr _mmap_detail::mapping_calls calls{map, unmap, remap, protect, sleep, now};
};

// Makes the accounted mapping functions use the refusing system while it lives.
class refusing_system_installed {
 public:
  refusing_system_installed(int refusals, int error) {
    refusing_system::reset(refusals, error);
    _previous = _mmap_detail::installCalls(&refusing_system::calls);
  }
  ~refusing_system_installed() { _mmap_detail::installCalls(_previous); }
  refusing_system_installed(const refusing_system_installed&) = delete;
  refusing_system_installed& operator=(const refusing_system_installed&) = delete;

 private:
  const _mmap_detail::mapping_calls* _previous;
};

}  // namespace bex::memory::testing
