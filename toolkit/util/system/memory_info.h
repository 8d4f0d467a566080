#pragma once

#include <cstdint>
#include <string_view>

namespace bex::system::memory {

// The host's memory as /proc/meminfo reports it. Sizes are in bytes (the file's kB figures × 1024);
// the last two fields are counts of huge pages.
struct memory_info {
  std::uint64_t total = 0;      // MemTotal
  std::uint64_t free = 0;       // MemFree
  std::uint64_t available = 0;  // MemAvailable, or MemFree + Buffers + Cached on kernels without it
  std::uint64_t anonymous = 0;  // AnonPages + AnonHugePages
  std::uint64_t buffers = 0;
  std::uint64_t cached = 0;
  std::uint64_t swapTotal = 0;
  std::uint64_t swapFree = 0;
  std::uint64_t hugePageSize = 0;
  std::uint64_t hugePagesTotal = 0;
  std::uint64_t hugePagesFree = 0;
};

// The record of a /proc/meminfo text; missing lines read as 0.
memory_info parseMemoryInfo(std::string_view meminfo);

// Fills `info` from /proc/meminfo as it is now; all zeros when the file cannot be read.
void getMemoryInfo(memory_info& info);

// Anonymous memory as a fraction of the total, read now (0.25 for a quarter); 0 when the total is unknown.
double physicalMemoryUsedPct();

// The record read by bex::system::init (or refreshed by `init()` below). Written only during start-up.
extern memory_info g_memoryInfoAtInit;

// Refills g_memoryInfoAtInit from /proc/meminfo.
void init();

inline const memory_info& getMemoryInfoAtInit() noexcept { return g_memoryInfoAtInit; }
inline std::uint64_t memoryTotalAtInit() noexcept { return g_memoryInfoAtInit.total; }
inline std::uint64_t memoryFreeAtInit() noexcept { return g_memoryInfoAtInit.free; }
inline std::uint64_t memoryAvailableAtInit() noexcept { return g_memoryInfoAtInit.available; }

}  // namespace bex::system::memory
