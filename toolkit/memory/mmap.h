#pragma once

#include <sys/types.h>

#include <cstdint>

#include "toolkit/memory/mmap_stats.h"
#include "toolkit/util/zarn_string.h"

// The accounted memory-mapping functions: every mapping, unmapping and resize made through them is
// counted in the process-wide counters of toolkit/memory/mmap_stats.h, and every failure is reported
// through the catalogue.
//
// Anonymous mappings never fail for the caller: a mapping refused for lack of memory is retried at once
// without huge pages and then every 100 ms for about one second; that or any other refusal ends the
// process after messages 2C-0014 and 00-0046. File mappings, unmappings and protection changes report a
// failure and hand it back to the caller. Any thread may call any of them at any time.
namespace bex {

// A private anonymous read-write mapping; `flags` are added to MAP_PRIVATE | MAP_ANONYMOUS.
void* mmap(std::uint64_t byteCount, int flags);
// An anonymous mapping with the caller's protection and flags.
void* mmap(std::uint64_t byteCount, int protection, int flags, std::uint64_t offset);
// Null (after messages 2C-0013 and 00-0072) when the system refuses; `name` labels the reports.
void* mmap(const zarn::zarn_string& name, std::uint64_t byteCount, int protection, int flags, int fd,
           std::uint64_t offset);
void* mmap(const zarn::zarn_string& name, void* address, std::uint64_t byteCount, int protection, int flags, int fd,
           std::uint64_t offset);

// 0, or -1 with errno set after message 2C-0026 (2C-0025 naming the mapping).
int munmap(void* address, std::uint64_t byteCount);
int munmap(const zarn::zarn_string& name, void* address, std::uint64_t byteCount);

// The new address, or null without a message (the old mapping is still valid then). The flags reach the
// system unchanged.
void* mremap(void* address, std::uint64_t oldByteCount, std::uint64_t newByteCount, int flags);

// 0, or -1 with errno set after message 2C-0028 (2C-0027 naming the mapping). Not counted.
int mprotect(void* address, std::uint64_t byteCount, int protection);
int mprotect(const zarn::zarn_string& name, void* address, std::uint64_t byteCount, int protection);

namespace _mmap_detail {

// "MAP_SHARED " or "MAP_PRIVATE ", then "| MAP_ANONYMOUS " and "| MAP_HUGETLB " for those bits.
zarn::zarn_string flagsAsString(int flags);
// "PROT_NONE ", or the names of the bits set joined by "| " ("PROT_READ | PROT_WRITE ").
zarn::zarn_string protAsString(int protection);

// Reports a refused anonymous mapping (2C-0014, then 00-0046 with a backtrace) and ends the process.
// The counts are those read when the refusal was seen. A mapping refused while the report is being
// written (by the logger's own memory) ends the process at once with a fixed text on standard error.
[[noreturn]] void logMmapError(int errorNumber, std::uint64_t byteCount, std::uint64_t offset, int protection,
                               int flags, std::uint64_t mappedCount, std::uint64_t unmappedCount);
// Reports a refused file-backed mapping (2C-0013, then 00-0072) and returns.
void logFileMmapError(const zarn::zarn_string& path, int errorNumber, std::uint64_t byteCount, std::uint64_t offset,
                      int protection, int flags, std::uint64_t mappedCount, std::uint64_t unmappedCount);

// The system calls behind the accounted functions, replaceable so that tests can refuse memory, fail an
// unmap or a resize, and move time without sleeping.
struct mapping_calls {
  // As mmap(2): the address, or MAP_FAILED with errno set.
  void* (*map)(void* address, std::uint64_t byteCount, int protection, int flags, int fd, std::uint64_t offset);
  // As munmap(2): 0, or -1 with errno set.
  int (*unmap)(void* address, std::uint64_t byteCount);
  // As mremap(2) without a target address: the address, or MAP_FAILED with errno set.
  void* (*remap)(void* address, std::uint64_t oldByteCount, std::uint64_t newByteCount, int flags);
  // As mprotect(2): 0, or -1 with errno set.
  int (*protect)(void* address, std::uint64_t byteCount, int protection);
  // Sleeps the given nanoseconds.
  void (*sleep)(std::uint64_t nanoseconds);
  // A monotonic reading in nanoseconds.
  std::uint64_t (*now)();
};

// The system's own calls.
const mapping_calls& systemCalls() noexcept;
// The calls the accounted functions make now.
const mapping_calls& installedCalls() noexcept;
// Makes every accounted function use `calls` (null: the system's) and returns the calls used before.
// For tests; `calls` must outlive its installation.
const mapping_calls* installCalls(const mapping_calls* calls) noexcept;

// Makes an anonymous mapping through `calls` with the retry rule above; ends the process when it cannot.
void* mapAnonymous(std::uint64_t byteCount, int protection, int flags, std::uint64_t offset,
                   const mapping_calls& calls);

}  // namespace _mmap_detail

}  // namespace bex
