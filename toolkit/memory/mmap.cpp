#include "toolkit/memory/mmap.h"

#include <errno.h>
#include <sys/mman.h>

#include <atomic>

#include "toolkit/errors/errors.h"
#include "toolkit/logger/zarn_logger.h"
#include "toolkit/util/sleep.h"
#include "toolkit/util/system/strerror.h"
#include "toolkit/util/system/system.h"
#include "toolkit/util/system/time.h"

namespace bex {

namespace _mmap_detail {

namespace {

constexpr std::uint64_t kRetryIntervalNanos = 100000000;  // 100 ms
constexpr std::uint64_t kRetryLimitNanos = 1000000000;    // 1 s

void* systemMap(void* address, std::uint64_t byteCount, int protection, int flags, int fd, std::uint64_t offset) {
  return ::mmap(address, byteCount, protection, flags, fd, static_cast<off_t>(offset));
}

int systemUnmap(void* address, std::uint64_t byteCount) { return ::munmap(address, byteCount); }

void* systemRemap(void* address, std::uint64_t oldByteCount, std::uint64_t newByteCount, int flags) {
  return ::mremap(address, oldByteCount, newByteCount, flags);
}

int systemProtect(void* address, std::uint64_t byteCount, int protection) {
  return ::mprotect(address, byteCount, protection);
}

void systemSleep(std::uint64_t nanoseconds) { bex::nanosleep(nanoseconds); }

std::uint64_t systemNow() { return system::time::monotonicTime(); }

constexpr mapping_calls kSystemCalls{systemMap, systemUnmap, systemRemap, systemProtect, systemSleep, systemNow};

std::atomic<const mapping_calls*> g_calls{&kSystemCalls};

// The counts a report shows, read when the failure was seen.
struct mapping_counts {
  std::uint64_t mapped = g_mappedCount.load(std::memory_order_relaxed);
  std::uint64_t unmapped = g_unmappedCount.load(std::memory_order_relaxed);
};

// Runs `report` with errno preserved, so that the caller still sees the failure's own error.
template <typename Report>
void reportKeepingErrno(Report report) {
  const int errorNumber = errno;
  report(errorNumber);
  errno = errorNumber;
}

// Unmaps through the installed calls and counts it; a refusal goes to `report` with errno kept.
template <typename Report>
int unmapReporting(void* address, std::uint64_t byteCount, Report report) {
  if (installedCalls().unmap(address, byteCount) != 0) {
    reportKeepingErrno(report);
    return -1;
  }
  mmap_stats::munmap(byteCount);
  return 0;
}

// Changes the protection through the installed calls; a refusal goes to `report` with errno kept.
template <typename Report>
int protectReporting(void* address, std::uint64_t byteCount, int protection, Report report) {
  if (installedCalls().protect(address, byteCount, protection) != 0) {
    reportKeepingErrno(report);
    return -1;
  }
  return 0;
}

[[noreturn]] void reportRefusedMapping(int errorNumber, std::uint64_t byteCount, std::uint64_t offset, int protection,
                                       int flags) {
  const mapping_counts counts;
  logMmapError(errorNumber, byteCount, offset, protection, flags, counts.mapped, counts.unmapped);
}

void* mapOnce(const mapping_calls& calls, std::uint64_t byteCount, int protection, int flags, std::uint64_t offset) {
  return calls.map(nullptr, byteCount, protection, flags, -1, offset);
}

}  // namespace

const mapping_calls& systemCalls() noexcept { return kSystemCalls; }

const mapping_calls& installedCalls() noexcept { return *g_calls.load(std::memory_order_acquire); }

const mapping_calls* installCalls(const mapping_calls* calls) noexcept {
  return g_calls.exchange(calls != nullptr ? calls : &kSystemCalls, std::memory_order_acq_rel);
}

void* mapAnonymous(std::uint64_t byteCount, int protection, int flags, std::uint64_t offset,
                   const mapping_calls& calls) {
  int attemptFlags = flags;
  if ((flags & MAP_HUGETLB) != 0 && !system::isHugePagesSupported()) {
    attemptFlags &= ~MAP_HUGETLB;
  }
  void* address = mapOnce(calls, byteCount, protection, attemptFlags, offset);
  if (address == MAP_FAILED) {
    if (errno != ENOMEM) {
      reportRefusedMapping(errno, byteCount, offset, protection, flags);
    }
    attemptFlags &= ~MAP_HUGETLB;
    address = mapOnce(calls, byteCount, protection, attemptFlags, offset);
  }
  if (address != MAP_FAILED) {
    mmap_stats::mmap(byteCount);
    return address;
  }
  const std::uint64_t firstRefusal = calls.now();
  for (;;) {
    calls.sleep(kRetryIntervalNanos);
    address = mapOnce(calls, byteCount, protection, attemptFlags, offset);
    if (address != MAP_FAILED) {
      mmap_stats::mmap(byteCount);
      return address;
    }
    const int errorNumber = errno;
    if (calls.now() - firstRefusal >= kRetryLimitNanos) {
      reportRefusedMapping(errorNumber, byteCount, offset, protection, attemptFlags);
    }
  }
}

}  // namespace _mmap_detail

void* mmap(std::uint64_t byteCount, int flags) {
  return mmap(byteCount, PROT_READ | PROT_WRITE, flags | MAP_PRIVATE | MAP_ANONYMOUS, 0);
}

void* mmap(std::uint64_t byteCount, int protection, int flags, std::uint64_t offset) {
  return _mmap_detail::mapAnonymous(byteCount, protection, flags, offset, _mmap_detail::installedCalls());
}

void* mmap(const zarn::zarn_string& name, std::uint64_t byteCount, int protection, int flags, int fd,
           std::uint64_t offset) {
  return mmap(name, nullptr, byteCount, protection, flags, fd, offset);
}

void* mmap(const zarn::zarn_string& name, void* address, std::uint64_t byteCount, int protection, int flags, int fd,
           std::uint64_t offset) {
  void* mapped = _mmap_detail::installedCalls().map(address, byteCount, protection, flags, fd, offset);
  if (mapped == MAP_FAILED) {
    const _mmap_detail::mapping_counts counts;
    _mmap_detail::reportKeepingErrno([&](int errorNumber) {
      _mmap_detail::logFileMmapError(name, errorNumber, byteCount, offset, protection, flags, counts.mapped,
                                     counts.unmapped);
    });
    return nullptr;
  }
  mmap_stats::mmap(byteCount);
  return mapped;
}

int munmap(void* address, std::uint64_t byteCount) {
  return _mmap_detail::unmapReporting(address, byteCount, [byteCount](int errorNumber) {
    zarn_logger::log(errors::E2C0026(byteCount, error::strerror(errorNumber)));
  });
}

int munmap(const zarn::zarn_string& name, void* address, std::uint64_t byteCount) {
  return _mmap_detail::unmapReporting(address, byteCount, [&name, byteCount](int errorNumber) {
    zarn_logger::log(errors::E2C0025(name, byteCount, error::strerror(errorNumber)));
  });
}

void* mremap(void* address, std::uint64_t oldByteCount, std::uint64_t newByteCount, int flags) {
  void* moved = _mmap_detail::installedCalls().remap(address, oldByteCount, newByteCount, flags);
  if (moved == MAP_FAILED) {
    return nullptr;
  }
  mmap_stats::mremap(oldByteCount, newByteCount);
  return moved;
}

int mprotect(void* address, std::uint64_t byteCount, int protection) {
  return _mmap_detail::protectReporting(address, byteCount, protection, [byteCount](int errorNumber) {
    zarn_logger::log(errors::E2C0028(byteCount, error::strerror(errorNumber)));
  });
}

int mprotect(const zarn::zarn_string& name, void* address, std::uint64_t byteCount, int protection) {
  return _mmap_detail::protectReporting(address, byteCount, protection, [&name, byteCount](int errorNumber) {
    zarn_logger::log(errors::E2C0027(name, byteCount, error::strerror(errorNumber)));
  });
}

}  // namespace bex
