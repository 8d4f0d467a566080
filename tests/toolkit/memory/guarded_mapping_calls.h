#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "toolkit/memory/mmap.h"

namespace bex::memory::testing {

// Mapping system calls that end every new anonymous mapping with an inaccessible page, so that a write
// past the end of a mapping faults at once instead of landing in whatever the system mapped next. The
// guard page stays reserved after its mapping is unmapped (unmapping goes to the system unchanged, so a
// mapping made before the installation is unmapped as it was made).
struct guarded_system {
  static std::uint64_t pageByteCount() { return static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)); }

  static void* map(void* address, std::uint64_t byteCount, int protection, int flags, int fd, std::uint64_t offset) {
    const _mmap_detail::mapping_calls& system = _mmap_detail::systemCalls();
    if (address != nullptr || (flags & MAP_ANONYMOUS) == 0) {
      return system.map(address, byteCount, protection, flags, fd, offset);
    }
    const std::uint64_t page = pageByteCount();
    const std::uint64_t mapped = (byteCount + page - 1) / page * page;
    void* mapping = system.map(nullptr, mapped + page, protection, flags, fd, offset);
    if (mapping != MAP_FAILED && system.protect(static_cast<char*>(mapping) + mapped, page, PROT_NONE) != 0) {
      system.unmap(mapping, mapped + page);
      return MAP_FAILED;
    }
    return mapping;
  }

  static _mmap_detail::mapping_calls calls() {
    const _mmap_detail::mapping_calls& system = _mmap_detail::systemCalls();
    return {map, system.unmap, system.remap, system.protect, system.sleep, system.now};
  }
};

// Makes the accounted mapping functions guard their mappings while it lives.
class guarded_system_installed {
 public:
  guarded_system_installed() : _previous(_mmap_detail::installCalls(&_calls)) {}
  ~guarded_system_installed() { _mmap_detail::installCalls(_previous); }
  guarded_system_installed(const guarded_system_installed&) = delete;
  guarded_system_installed& operator=(const guarded_system_installed&) = delete;

 private:
  const _mmap_detail::mapping_calls _calls = guarded_system::calls();
  const _mmap_detail::mapping_calls* _previous;
};

}  // namespace bex::memory::testing
