#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>

#include "toolkit/util/zarn_string.h"

// The accounted memory-mapping functions: every mapping, unmapping and resize made through them is
// counted in four process-wide statistics, and every failure is reported through the catalogue.
//
// Anonymous mappings never fail for the caller: a mapping refused for lack of memory is retried without
// huge pages and then every 100 ms for up to 10 seconds; that or any other refusal ends the process.
// File mappings, unmappings and protection changes report a failure and hand it back to the caller.
// Any thread may call any of them; the counters are changed by atomic additions only.
namespace bex {

void* mmap(std::uint64_t byteCount, int flags);
void* mmap(std::uint64_t byteCount, int protection, int flags, std::uint64_t offset);
// Null (after messages 2C-0013 and 00-0072) when the system refuses; `name` labels the reports.
void* mmap(const zarn::zarn_string& name, std::uint64_t byteCount, int protection, int flags, int fd,
           std::uint64_t offset);
void* mmap(const zarn::zarn_string& name, void* address, std::uint64_t byteCount, int protection, int flags,
           int fd, std::uint64_t offset);

// 0, or -1 with errno set after message 2C-0026 (2C-0025 naming the mapping).
int munmap(void* address, std::uint64_t byteCount);
int munmap(const zarn::zarn_string& name, void* address, std::uint64_t byteCount);

// The new address, or null without a message (the old mapping is still valid then).
void* mremap(void* address, std::uint64_t oldByteCount, std::uint64_t newByteCount, int flags);

// 0, or -1 with errno set after message 2C-0028 (2C-0027 naming the mapping).
int mprotect(void* address, std::uint64_t byteCount, int protection);
int mprotect(const zarn::zarn_string& name, void* address, std::uint64_t byteCount, int protection);

namespace _mmap_detail {

// Never decreased. The active map count of a report is mapped minus unmapped.
extern std::atomic<std::uint64_t> g_mappedCount;
extern std::atomic<std::uint64_t> g_unmappedCount;
extern std::atomic<std::uint64_t> g_mappedByteCount;    // plus the new sizes of resized mappings
extern std::atomic<std::uint64_t> g_unmappedByteCount;  // plus the old sizes of resized mappings

// "MAP_SHARED " or "MAP_PRIVATE ", then "| MAP_ANONYMOUS " and "| MAP_HUGETLB " for those bits.
zarn::zarn_string flagsAsString(int flags);
// "PROT_NONE ", or the names of the bits set joined by "| " ("PROT_READ | PROT_WRITE ").
zarn::zarn_string protAsString(int protection);

// The system calls behind an anonymous mapping, replaceable so that tests can refuse memory.
struct anonymous_mapping_calls {
  // As mmap(2) for an anonymous mapping: the address, or MAP_FAILED with errno set.
  void* (*map)(std::uint64_t byteCount, int protection, int flags, std::uint64_t offset);
  // Sleeps the given nanoseconds.
  void (*sleep)(std::uint64_t nanoseconds);
  // A monotonic reading in nanoseconds.
  std::uint64_t (*now)();
};

const anonymous_mapping_calls& systemCalls();

// Makes an anonymous mapping with the retry rule above; ends the process when it cannot.
void* mapAnonymous(std::uint64_t byteCount, int protection, int flags, std::uint64_t offset,
                   const anonymous_mapping_calls& calls);

}  // namespace _mmap_detail

}  // namespace bex
