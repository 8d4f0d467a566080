#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "toolkit/util/system/host_source.h"

// The processor probe of bex::system::init: identity, counts, features and base frequency.
namespace bex::cpuid {

namespace _cpuid_detail {

// One socket as /proc/cpuinfo describes it.
struct physical_cpu_info {
  std::uint64_t physicalId = 0;
  std::uint64_t siblings = 0;
  std::uint64_t cpuCores = 0;
};

}  // namespace _cpuid_detail

// What the probe found.
struct cpu_info {
  std::map<std::uint64_t, std::uint64_t> physicalIdOfProcessor;
  std::string brand;
  bool sse42 = false;
  bool compareExchange16b = false;
  bool rdtscp = false;
  bool constantTsc = false;
  bool pclmulqdq = false;
  bool hypervisor = false;
  std::uint64_t socketCount = 0;
  std::uint64_t physicalCoreCount = 0;
  std::uint64_t virtualCoreCount = 0;
  std::uint64_t frequency = 0;  // base frequency in Hz
};

// The facts of a /proc/cpuinfo text.
struct cpuinfo_text {
  std::map<std::uint64_t, std::uint64_t> physicalIdOfProcessor;
  std::map<std::uint64_t, _cpuid_detail::physical_cpu_info> sockets;  // by physical id
  double lastCpuMhz = 0.0;
  bool rdtscp = false;  // from the last "flags" line
  bool constantTsc = false;
  bool pclmulqdq = false;
};

cpuinfo_text parseCpuInfo(std::string_view text);

// The base frequency in Hz written at the end of a brand string ("... @ 3.60GHz", "2400MHz"); 0 when
// the brand names none.
std::uint64_t frequencyFromBrand(std::string_view brand);

// Runs the whole probe against `host`. Throws std::invalid_argument or std::out_of_range ("stod") when
// ZARN_CPU_BASE_FREQ_MHZ is set to something that is not a usable number of MHz.
cpu_info probe(const system::host_source& host);

}  // namespace bex::cpuid
