#include "toolkit/memory/mmap.h"

#include <errno.h>
#include <sys/mman.h>

#include "toolkit/errors/errors.h"
#include "toolkit/logger/zarn_logger.h"
#include "toolkit/errors/errors.h"
#include "toolkit/util/sleep.h"
#include "toolkit/util/system/strerror.h"
#include "toolkit/util/system/system.h"
#include "toolkit/util/system/time.h"

namespace bex {

namespace _mmap_detail {

std::atomic<std::uint64_t> g_mappedCount{0};
std::atomic<std::uint64_t> g_unmappedCount{0};
std::atomic<std::uint64_t> g_mappedByteCount{0};
std::atomic<std::uint64_t> g_unmappedByteCount{0};

namespace {

constexpr std::uint64_t kRetryIntervalNanos = 100000000;  // 100 ms
constexpr std::uint64_t kRetryLimitNanos = 10000000000;   // 10 s

void countMapping(std::uint64_t byteCount) {
  g_mappedCount.fetch_add(1, std::memory_order_relaxed);
  g_mappedByteCount.fetch_add(byteCount, std::memory_order_relaxed);
}

void countUnmapping(std::uint64_t byteCount) {
  g_unmappedCount.fetch_add(1, std::memory_order_relaxed);
  g_unmappedByteCount.fetch_add(byteCount, std::memory_order_relaxed);
}

// The counts a report shows, read when the failure was seen.
struct mapping_counts {
  std::uint64_t mapped = g_mappedCount.load(std::memory_order_relaxed);
  std::uint64_t unmapped = g_unmappedCount.load(std::memory_order_relaxed);
  std::uint64_t active() const { return mapped - unmapped; }
};

// Reports a refused anonymous mapping and ends the process.
[[noreturn]] void logMmapError(int errorNumber, std::uint64_t byteCount, std::uint64_t offset, int protection, int flags) {
  const mapping_counts counts;
  const zarn::zarn_string errorText = error::strerror(errorNumber);
  zarn_logger::log(errors::E2C0014(byteCount, offset, errorText));
  zarn_logger::abortWithBacktrace(errors::E000046(errorText, byteCount, offset, protAsString(protection),
                                                  flagsAsString(flags), counts.mapped, counts.unmapped,
                                                  counts.active()));
}

void logFileMmapError(const zarn::zarn_string& name, int errorNumber, std::uint64_t byteCount, std::uint64_t offset,
                      int protection, int flags) {
  const mapping_counts counts;
  const zarn::zarn_string errorText = error::strerror(errorNumber);
  zarn_logger::log(errors::E2C0013(name, byteCount, offset, errorText));
  zarn_logger::log(errors::E000072(name, errorText, byteCount, offset, protAsString(protection),
                                   flagsAsString(flags), counts.mapped, counts.unmapped, counts.active()));
}

void* systemMap(std::uint64_t byteCount, int protection, int flags, std::uint64_t offset) {
  return ::mmap(nullptr, byteCount, protection, flags, -1, static_cast<off_t>(offset));
}

void systemSleep(std::uint64_t nanoseconds) { bex::nanosleep(nanoseconds); }

std::uint64_t systemNow() { return system::time::monotonicTime(); }

// Runs `report` with errno preserved, so that the caller still sees the failure's own error.
template <typename Report>
void reportKeepingErrno(Report report) {
  const int errorNumber = errno;
  report(errorNumber);
  errno = errorNumber;
}

}  // namespace

zarn::zarn_string flagsAsString(int flags) {
  zarn::zarn_string text;
  if ((flags & MAP_SHARED) != 0) {
    text += "MAP_SHARED ";
  } else if ((flags & MAP_PRIVATE) != 0) {
    text += "MAP_PRIVATE ";
  }
  if ((flags & MAP_ANONYMOUS) != 0) {
    text += "| MAP_ANONYMOUS ";
  }
  if ((flags & MAP_HUGETLB) != 0) {
    text += "| MAP_HUGETLB ";
  }
  return text;
}

zarn::zarn_string protAsString(int protection) {
  if (protection == PROT_NONE) {
    return zarn::zarn_string("PROT_NONE ");
  }
  zarn::zarn_string text;
  const struct {
    int bit;
    const char* name;
  } names[] = {{PROT_READ, "PROT_READ "}, {PROT_WRITE, "PROT_WRITE "}, {PROT_EXEC, "PROT_EXEC "}};
  for (const auto& [bit, name] : names) {
    if ((protection & bit) != 0) {
      if (!text.empty()) {
        text += "| ";
      }
      text += name;
    }
  }
  return text;
}

const anonymous_mapping_calls& systemCalls() {
  static const anonymous_mapping_calls calls{systemMap, systemSleep, systemNow};
  return calls;
}

void* mapAnonymous(std::uint64_t byteCount, int protection, int flags, std::uint64_t offset,
                   const anonymous_mapping_calls& calls) {
  int attemptFlags = flags;
  if ((flags & MAP_HUGETLB) != 0 && !system::isHugePagesSupported()) {
    attemptFlags &= ~MAP_HUGETLB;
  }
  void* address = calls.map(byteCount, protection, attemptFlags, offset);
  if (address == MAP_FAILED && errno != ENOMEM) {
    logMmapError(errno, byteCount, offset, protection, flags);
  }
  attemptFlags &= ~MAP_HUGETLB;
  if (address == MAP_FAILED) {
    address = calls.map(byteCount, protection, attemptFlags, offset);
  }
  if (address != MAP_FAILED) {
    countMapping(byteCount);
    return address;
  }
  const std::uint64_t firstRefusal = calls.now();
  for (;;) {
    calls.sleep(kRetryIntervalNanos);
    address = calls.map(byteCount, protection, attemptFlags, offset);
    if (address != MAP_FAILED) {
      countMapping(byteCount);
      return address;
    }
    const int errorNumber = errno;
    if (calls.now() - firstRefusal >= kRetryLimitNanos) {
      logMmapError(errorNumber, byteCount, offset, protection, attemptFlags);
    }
  }
}

}  // namespace _mmap_detail

void* mmap(std::uint64_t byteCount, int flags) {
  return mmap(byteCount, PROT_READ | PROT_WRITE, flags | MAP_PRIVATE | MAP_ANONYMOUS, 0);
}

void* mmap(std::uint64_t byteCount, int protection, int flags, std::uint64_t offset) {
  return _mmap_detail::mapAnonymous(byteCount, protection, flags, offset, _mmap_detail::systemCalls());
}

void* mmap(const zarn::zarn_string& name, std::uint64_t byteCount, int protection, int flags, int fd,
           std::uint64_t offset) {
  return mmap(name, nullptr, byteCount, protection, flags, fd, offset);
}

void* mmap(const zarn::zarn_string& name, void* address, std::uint64_t byteCount, int protection, int flags,
           int fd, std::uint64_t offset) {
  void* mapped = ::mmap(address, byteCount, protection, flags, fd, static_cast<off_t>(offset));
  if (mapped == MAP_FAILED) {
    _mmap_detail::reportKeepingErrno([&](int errorNumber) {
      _mmap_detail::logFileMmapError(name, errorNumber, byteCount, offset, protection, flags);
    });
    return nullptr;
  }
  _mmap_detail::countMapping(byteCount);
  return mapped;
}

int munmap(void* address, std::uint64_t byteCount) {
  if (::munmap(address, byteCount) != 0) {
    _mmap_detail::reportKeepingErrno([&](int errorNumber) {
      zarn_logger::log(errors::E2C0026(byteCount, error::strerror(errorNumber)));
    });
    return -1;
  }
  _mmap_detail::countUnmapping(byteCount);
  return 0;
}

int munmap(const zarn::zarn_string& name, void* address, std::uint64_t byteCount) {
  if (::munmap(address, byteCount) != 0) {
    _mmap_detail::reportKeepingErrno([&](int errorNumber) {
      zarn_logger::log(errors::E2C0025(name, byteCount, error::strerror(errorNumber)));
    });
    return -1;
  }
  _mmap_detail::countUnmapping(byteCount);
  return 0;
}

void* mremap(void* address, std::uint64_t oldByteCount, std::uint64_t newByteCount, int flags) {
  void* moved = ::mremap(address, oldByteCount, newByteCount, flags);
  if (moved == MAP_FAILED) {
    return nullptr;
  }
  _mmap_detail::g_unmappedByteCount.fetch_add(oldByteCount, std::memory_order_relaxed);
  _mmap_detail::g_mappedByteCount.fetch_add(newByteCount, std::memory_order_relaxed);
  return moved;
}

int mprotect(void* address, std::uint64_t byteCount, int protection) {
  if (::mprotect(address, byteCount, protection) != 0) {
    _mmap_detail::reportKeepingErrno([&](int errorNumber) {
      zarn_logger::log(errors::E2C0028(byteCount, error::strerror(errorNumber)));
    });
    return -1;
  }
  return 0;
}

int mprotect(const zarn::zarn_string& name, void* address, std::uint64_t byteCount, int protection) {
  if (::mprotect(address, byteCount, protection) != 0) {
    _mmap_detail::reportKeepingErrno([&](int errorNumber) {
      zarn_logger::log(errors::E2C0027(name, byteCount, error::strerror(errorNumber)));
    });
    return -1;
  }
  return 0;
}

}  // namespace bex
