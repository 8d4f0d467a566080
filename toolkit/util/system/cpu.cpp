#include "toolkit/util/system/cpu.h"

#include <sched.h>

namespace bex::system::sse42 {
bool g_isSupported = false;
}  // namespace bex::system::sse42

namespace bex::system::cpu {

namespace {
constexpr std::uint64_t kProcessorSetSize = CPU_SETSIZE;
constexpr std::uint32_t kUnknownSocket = 0xFFFFFFFF;
}  // namespace

namespace _cpu_detail {

cpu_facts& facts() {
  static cpu_facts instance;
  return instance;
}

void record(cpuid::cpu_info info, std::uint64_t affinityCount) {
  cpu_facts& f = facts();
  f.brand = zarn::zarn_string(info.brand);
  f.info = std::move(info);
  f.schedulerAffinityCoreCount = affinityCount > 0 ? affinityCount : 1;
  f.isMultiCore = affinityCount > 1;
  sse42::g_isSupported = f.info.sse42;
}

}  // namespace _cpu_detail

bool hasSupport(feature f) {
  switch (f) {
    case sse42:
      return isSSE42();
    case compareExchange16b:
      return isCompareExchange16b();
    case rdtscp:
      return isRDTSCP();
    case constantTsc:
      return isConstantTSC();
    case pclmulqdq:
      return isPCLMULQDQ();
  }
  return false;
}

std::uint32_t socketOfProcessor(std::uint64_t processor) {
  const auto& physicalIds = _cpu_detail::facts().info.physicalIdOfProcessor;
  const auto found = physicalIds.find(processor);
  return found == physicalIds.end() ? kUnknownSocket : static_cast<std::uint32_t>(found->second);
}

bool setThreadAffinity(pthread_t thread, std::uint64_t processor) {
  if (processor >= virtualCoreCount() || processor >= kProcessorSetSize) {
    return false;
  }
  cpu_set_t processors;
  CPU_ZERO(&processors);
  CPU_SET(processor, &processors);
  return ::pthread_setaffinity_np(thread, sizeof processors, &processors) == 0;
}

bool setThreadAffinity(std::uint64_t processor) { return setThreadAffinity(::pthread_self(), processor); }

}  // namespace bex::system::cpu
