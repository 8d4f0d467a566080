#include "toolkit/util/system/host.h"

#include "toolkit/util/system/cpu.h"

namespace bex::system::host {

bool isTiny = false;

void init() noexcept {
  if (cpu::schedulerAffinityCoreCount() < 2) {
    isTiny = true;
  }
}

}  // namespace bex::system::host
