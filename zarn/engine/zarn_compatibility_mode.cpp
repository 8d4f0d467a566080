#include "zarn/engine/zarn_compatibility_mode.h"

#include <cstdlib>

#include "toolkit/util/system/cpu.h"

namespace zarn::zarn_compatibility_mode {

bool fullPlatformCompatibility(const processor_facts& processor, const environment_lookup& environment) {
  if (environment("ZARN_VALGRIND") != nullptr) {
    return true;
  }
  if (environment("ZARN_PLATFORM_COMPAT") != nullptr) {
    return false;
  }
  return processor.sse42 && processor.pclmulqdq && processor.invariantTsc;
}

bool fullPlatformCompatibility() {
  const processor_facts processor{bex::system::cpu::isSSE42(), bex::system::cpu::isPCLMULQDQ(),
                                  bex::system::cpu::isConstantTSC()};
  return fullPlatformCompatibility(processor, [](const char* name) { return std::getenv(name); });
}

}  // namespace zarn::zarn_compatibility_mode
