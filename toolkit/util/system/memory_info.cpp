#include "toolkit/util/system/memory_info.h"

#include <cstdio>
#include <string>

#include "toolkit/util/system/text_file.h"

namespace bex::system::memory {

memory_info g_memoryInfoAtInit;

namespace {

constexpr unsigned kKilobyteShift = 10;

// The counters of /proc/meminfo, as the file gives them (kB or counts).
struct meminfo_counters {
  unsigned long memTotal = 0;
  unsigned long memFree = 0;
  unsigned long memAvailable = 0;
  unsigned long anonPages = 0;
  unsigned long anonHugePages = 0;
  unsigned long buffers = 0;
  unsigned long cached = 0;
  unsigned long swapTotal = 0;
  unsigned long swapFree = 0;
  unsigned long hugePageSize = 0;
  unsigned long hugePagesTotal = 0;
  unsigned long hugePagesFree = 0;
};

// One key of the file: its prefix, the scan format and the counter it fills.
struct meminfo_key {
  const char* prefix;
  const char* format;
  unsigned long meminfo_counters::*counter;
};

constexpr meminfo_key kKeys[] = {
    {"AnonPages", "AnonPages: %lu kB", &meminfo_counters::anonPages},
    {"AnonHugePages", "AnonHugePages: %lu kB", &meminfo_counters::anonHugePages},
    {"Buffers", "Buffers: %lu kB", &meminfo_counters::buffers},
    {"Cached", "Cached: %lu kB", &meminfo_counters::cached},
    {"Hugepagesize", "Hugepagesize: %lu kB", &meminfo_counters::hugePageSize},
    {"HugePages_Total", "HugePages_Total: %lu", &meminfo_counters::hugePagesTotal},
    {"HugePages_Free", "HugePages_Free: %lu", &meminfo_counters::hugePagesFree},
    {"MemTotal", "MemTotal: %lu kB", &meminfo_counters::memTotal},
    {"MemFree", "MemFree: %lu kB", &meminfo_counters::memFree},
    {"MemAvailable", "MemAvailable: %lu kB", &meminfo_counters::memAvailable},
    {"SwapTotal", "SwapTotal: %lu kB", &meminfo_counters::swapTotal},
    {"SwapFree", "SwapFree: %lu kB", &meminfo_counters::swapFree},
};

// Scans a line with the first key it begins with; false when that key ends the file's useful part.
bool scanLine(const std::string& line, meminfo_counters& counters) {
  for (const meminfo_key& key : kKeys) {
    if (line.starts_with(key.prefix)) {
      std::sscanf(line.c_str(), key.format, &(counters.*key.counter));
      return key.counter != &meminfo_counters::hugePageSize;
    }
  }
  return true;
}

memory_info toRecord(const meminfo_counters& c) {
  memory_info info;
  info.total = std::uint64_t{c.memTotal} << kKilobyteShift;
  info.free = std::uint64_t{c.memFree} << kKilobyteShift;
  const unsigned long available = c.memAvailable != 0 ? c.memAvailable : c.memFree + c.buffers + c.cached;
  info.available = std::uint64_t{available} << kKilobyteShift;
  info.anonymous = std::uint64_t{c.anonPages + c.anonHugePages} << kKilobyteShift;
  info.buffers = std::uint64_t{c.buffers} << kKilobyteShift;
  info.cached = std::uint64_t{c.cached} << kKilobyteShift;
  info.swapTotal = std::uint64_t{c.swapTotal} << kKilobyteShift;
  info.swapFree = std::uint64_t{c.swapFree} << kKilobyteShift;
  info.hugePageSize = std::uint64_t{c.hugePageSize} << kKilobyteShift;
  info.hugePagesTotal = c.hugePagesTotal;
  info.hugePagesFree = c.hugePagesFree;
  return info;
}

}  // namespace

memory_info parseMemoryInfo(std::string_view meminfo) {
  meminfo_counters counters;
  std::string_view rest = meminfo;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string line(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && !scanLine(line, counters)) {
      break;
    }
  }
  return toRecord(counters);
}

void getMemoryInfo(memory_info& info) {
  const auto text = readTextFile("/proc/meminfo");
  info = text ? parseMemoryInfo(*text) : memory_info{};
}

double physicalMemoryUsedPct() {
  memory_info info;
  getMemoryInfo(info);
  if (info.total == 0) {
    return 0.0;
  }
  return static_cast<double>(info.anonymous) / static_cast<double>(info.total);
}

void init() { getMemoryInfo(g_memoryInfoAtInit); }

}  // namespace bex::system::memory
