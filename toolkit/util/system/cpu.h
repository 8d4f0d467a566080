#pragma once

#include <pthread.h>

#include <cstdint>

#include "toolkit/util/system/cpu_probe.h"
#include "toolkit/util/zarn_string.h"

// The processor facts read by bex::system::init, and processor pinning. Written only by init during
// start-up; read by any thread without locks afterwards.
namespace bex::system::cpu {

// The argument of `hasSupport`.
enum feature : int {
  sse42 = 0,
  compareExchange16b = 1,
  rdtscp = 2,
  constantTsc = 3,
  pclmulqdq = 4,
};

namespace _cpu_detail {

// What init found; defaults until then.
struct cpu_facts {
  cpuid::cpu_info info;
  zarn::zarn_string brand{"unknown"};
  std::uint64_t schedulerAffinityCoreCount = 1;
  bool isMultiCore = false;
};

cpu_facts& facts();

// Records the probe's answer and the affinity count (0 when the mask could not be read).
void record(cpuid::cpu_info info, std::uint64_t affinityCount);

}  // namespace _cpu_detail

inline const zarn::zarn_string& brandString() { return _cpu_detail::facts().brand; }
inline bool isSSE42() { return _cpu_detail::facts().info.sse42; }
inline bool isCompareExchange16b() { return _cpu_detail::facts().info.compareExchange16b; }
inline bool isPCLMULQDQ() { return _cpu_detail::facts().info.pclmulqdq; }
inline bool isHypervisor() { return _cpu_detail::facts().info.hypervisor; }
inline bool isRDTSCP() { return _cpu_detail::facts().info.rdtscp; }
// An invariant time-stamp counter: it ticks at the base frequency whatever the power state.
inline bool isConstantTSC() { return _cpu_detail::facts().info.constantTsc; }
inline std::uint64_t socketCount() { return _cpu_detail::facts().info.socketCount; }
inline std::uint64_t physicalCoreCount() { return _cpu_detail::facts().info.physicalCoreCount; }
inline std::uint64_t virtualCoreCount() { return _cpu_detail::facts().info.virtualCoreCount; }
// Processors in the process's affinity mask; 1 when the mask cannot be read.
inline std::uint64_t schedulerAffinityCoreCount() { return _cpu_detail::facts().schedulerAffinityCoreCount; }
inline bool isMultiCore() { return _cpu_detail::facts().isMultiCore; }
// The base frequency in Hz.
inline std::uint64_t coreFrequency() { return _cpu_detail::facts().info.frequency; }

// The flag that `f` names; false for any other value.
bool hasSupport(feature f);

// The physical id (socket) of a processor number, or 0xFFFFFFFF when /proc/cpuinfo did not list it.
std::uint32_t socketOfProcessor(std::uint64_t processor);

// Pins a thread to one logical processor. Does nothing, and answers false, when `processor` is not
// below the logical processor count (at most 1024); otherwise answers whether the kernel accepted it.
bool setThreadAffinity(pthread_t thread, std::uint64_t processor);
bool setThreadAffinity(std::uint64_t processor);

}  // namespace bex::system::cpu

namespace bex::system::sse42 {
// Copy of the SSE4.2 flag, read by the CRC code.
extern bool g_isSupported;
}  // namespace bex::system::sse42
