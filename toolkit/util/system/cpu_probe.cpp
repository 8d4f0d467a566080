#include "toolkit/util/system/cpu_probe.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace bex::cpuid {

namespace {

constexpr std::uint32_t kFrequencyLeaf = 0x16;
constexpr std::uint32_t kExtendedRange = 0x80000000;
constexpr std::uint32_t kExtendedFeatures = 0x80000001;
constexpr std::uint32_t kBrandFirstLeaf = 0x80000002;
constexpr std::uint32_t kBrandLastLeaf = 0x80000004;
constexpr std::uint32_t kPowerManagement = 0x80000007;
constexpr double kHertzPerMegahertz = 1e6;
constexpr double kTwoToThe64 = 18446744073709551616.0;

bool bit(std::uint32_t word, unsigned index) { return ((word >> index) & 1U) != 0; }

// The processor being described while /proc/cpuinfo is read line by line.
struct line_state {
  std::uint64_t processor = 0;
  std::uint64_t physicalId = 0;
  std::uint64_t siblings = 0;
  std::uint64_t cpuCores = 0;
};

// A "physical id" line places the current processor on its socket; a "cpu cores" line completes the
// socket's record. The last "cpu MHz" and the last "flags" line are what count.
void parseLine(const std::string& line, line_state& state, cpuinfo_text& facts) {
  unsigned long value = 0;
  if (line.starts_with("processor")) {
    if (std::sscanf(line.c_str(), "processor : %lu", &value) == 1) {
      state.processor = value;
    }
  } else if (line.starts_with("physical id")) {
    if (std::sscanf(line.c_str(), "physical id : %lu", &value) == 1) {
      state.physicalId = value;
    }
    facts.physicalIdOfProcessor[state.processor] = state.physicalId;
  } else if (line.starts_with("siblings")) {
    if (std::sscanf(line.c_str(), "siblings : %lu", &value) == 1) {
      state.siblings = value;
    }
  } else if (line.starts_with("cpu MHz")) {
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos) {
      facts.lastCpuMhz = std::strtod(line.c_str() + colon + 1, nullptr);
    }
  } else if (line.starts_with("cpu cores")) {
    if (std::sscanf(line.c_str(), "cpu cores : %lu", &value) == 1) {
      state.cpuCores = value;
    }
    facts.sockets[state.physicalId] = {state.physicalId, state.siblings, state.cpuCores};
  } else if (line.starts_with("flags")) {
    facts.rdtscp = line.find("rdtscp") != std::string::npos;
    facts.constantTsc = line.find("constant_tsc") != std::string::npos;
    facts.pclmulqdq = line.find("pclmulqdq") != std::string::npos;
  }
}

std::string brandString(const system::host_source& host, std::uint32_t maxExtendedLeaf) {
  if (maxExtendedLeaf < kBrandLastLeaf) {
    return {};
  }
  char text[48 + 1] = {};
  char* out = text;
  for (std::uint32_t leaf = kBrandFirstLeaf; leaf <= kBrandLastLeaf; ++leaf) {
    const system::cpuid_registers r = host.cpuid(leaf);
    for (std::uint32_t word : {r.eax, r.ebx, r.ecx, r.edx}) {
      for (int byte = 0; byte < 4; ++byte) {
        *out++ = static_cast<char>((word >> (8 * byte)) & 0xFF);
      }
    }
  }
  std::string_view brand(text);
  while (!brand.empty() && std::isspace(static_cast<unsigned char>(brand.front()))) {
    brand.remove_prefix(1);
  }
  return std::string(brand);
}

void countSockets(const cpuinfo_text& facts, const system::host_source& host, cpu_info& info) {
  std::uint64_t cores = 0;
  std::uint64_t siblings = 0;
  for (const auto& [id, socket] : facts.sockets) {
    cores += socket.cpuCores;
    siblings += socket.siblings;
  }
  if (facts.sockets.empty() || cores == 0) {
    const long online = host.onlineProcessorCount();
    info.socketCount = 1;
    info.physicalCoreCount = online > 0 ? static_cast<std::uint64_t>(online) : 0;
    info.virtualCoreCount = info.physicalCoreCount;
    return;
  }
  info.socketCount = facts.sockets.size();
  info.physicalCoreCount = cores;
  info.virtualCoreCount = siblings;
}

std::uint64_t megahertzToHertz(double megahertz) {
  const double hertz = megahertz * kHertzPerMegahertz;
  return hertz > 0 && hertz < kTwoToThe64 ? static_cast<std::uint64_t>(hertz) : 0;
}

// ZARN_CPU_BASE_FREQ_MHZ as Hz; throws like std::stod for text that is no usable number.
std::uint64_t frequencyOverride(const std::string& megahertzText) {
  const double megahertz = std::stod(megahertzText);
  if (std::isnan(megahertz)) {
    throw std::invalid_argument("stod");
  }
  const double hertz = megahertz * kHertzPerMegahertz;
  if (hertz < 0 || hertz >= kTwoToThe64) {
    throw std::out_of_range("stod");
  }
  return static_cast<std::uint64_t>(hertz);
}

std::uint64_t hertzPerUnit(char unit) {
  switch (unit) {
    case 'M':
      return 1000000ULL;
    case 'G':
      return 1000000000ULL;
    case 'T':
      return 1000000000000ULL;
    default:
      return 0;
  }
}

// A decimal number such as "3.60" times `unit`, exactly; 0 for no number or an overflow. Fraction
// digits beyond the sixth are dropped: the smallest unit, MHz, has six decimal places of Hz.
std::uint64_t scaledDecimal(std::string_view number, std::uint64_t unit) {
  constexpr std::uint64_t kMaxFractionDivisor = 1000000;
  std::uint64_t mantissa = 0;
  std::uint64_t divisor = 1;
  bool sawDigit = false;
  bool sawPoint = false;
  for (char c : number) {
    if (c == '.') {
      if (sawPoint) {
        return 0;
      }
      sawPoint = true;
    } else if (!sawPoint || divisor < kMaxFractionDivisor) {
      if (__builtin_mul_overflow(mantissa, 10, &mantissa) || __builtin_add_overflow(mantissa, c - '0', &mantissa)) {
        return 0;
      }
      divisor *= sawPoint ? 10 : 1;
      sawDigit = true;
    }
  }
  std::uint64_t scaled = 0;
  if (!sawDigit || __builtin_mul_overflow(mantissa, unit / divisor, &scaled)) {
    return 0;
  }
  return scaled;
}

}  // namespace

cpuinfo_text parseCpuInfo(std::string_view text) {
  cpuinfo_text facts;
  line_state state;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string line(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty()) {
      parseLine(line, state, facts);
    }
  }
  return facts;
}

std::uint64_t frequencyFromBrand(std::string_view brand) {
  const std::size_t hz = brand.find("Hz");
  if (brand.size() <= 6 || hz == std::string_view::npos || hz < 5) {
    return 0;
  }
  const std::uint64_t unit = hertzPerUnit(brand[hz - 1]);
  if (unit == 0) {
    return 0;
  }
  std::size_t start = hz - 1;
  while (start > 0 && (std::isdigit(static_cast<unsigned char>(brand[start - 1])) || brand[start - 1] == '.')) {
    --start;
  }
  return scaledDecimal(brand.substr(start, hz - 1 - start), unit);
}

cpu_info probe(const system::host_source& host) {
  cpu_info info;
  const auto text = host.readFile("/proc/cpuinfo");
  const cpuinfo_text facts = parseCpuInfo(text ? std::string_view(*text) : std::string_view());
  info.physicalIdOfProcessor = facts.physicalIdOfProcessor;
  countSockets(facts, host, info);

  const std::uint32_t maxLeaf = host.cpuid(0).eax;
  const std::uint32_t maxExtendedLeaf = host.cpuid(kExtendedRange).eax;
  info.brand = brandString(host, maxExtendedLeaf);

  const system::cpuid_registers features = maxLeaf >= 1 ? host.cpuid(1) : system::cpuid_registers{};
  const system::cpuid_registers extended =
      maxExtendedLeaf >= kExtendedFeatures ? host.cpuid(kExtendedFeatures) : system::cpuid_registers{};
  const system::cpuid_registers power =
      maxExtendedLeaf >= kPowerManagement ? host.cpuid(kPowerManagement) : system::cpuid_registers{};
  const bool cpuRdtscp = bit(extended.edx, 27);
  const bool cpuInvariantTsc = bit(power.edx, 8);

  std::uint64_t frequency = frequencyFromBrand(info.brand);
  if (frequency == 0 && maxLeaf >= kFrequencyLeaf) {
    frequency = std::uint64_t{host.cpuid(kFrequencyLeaf).eax} * 1000000ULL;
  }
  if (frequency == 0) {
    frequency = megahertzToHertz(facts.lastCpuMhz);
  }
  if (frequency == 0 && cpuRdtscp && cpuInvariantTsc) {
    frequency = host.measureTscFrequency();
    host.warn("WARNING: ZARN can not determine the base frequency for '" + info.brand + "'\n");
  }
  if (const auto megahertz = host.environment("ZARN_CPU_BASE_FREQ_MHZ")) {
    frequency = frequencyOverride(*megahertz);
  }
  info.frequency = frequency;

  info.sse42 = bit(features.ecx, 20);
  info.compareExchange16b = bit(features.ecx, 13);
  info.pclmulqdq = bit(features.ecx, 1) || facts.pclmulqdq;
  info.hypervisor = bit(features.ecx, 31);
  info.rdtscp = cpuRdtscp || facts.rdtscp;
  info.constantTsc = cpuInvariantTsc || facts.constantTsc;
  return info;
}

}  // namespace bex::cpuid
