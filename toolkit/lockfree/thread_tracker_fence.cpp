#include "toolkit/lockfree/thread_tracker_fence.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "toolkit/util/system/abort.h"
#include "toolkit/util/system/strerror.h"

namespace bex::lockfree::_lf_thread_tracker_detail {

std::atomic<bool> g_useMembarrier{false};

long systemMembarrier(int command, unsigned int flags, int cpuId) noexcept {
  return ::syscall(SYS_membarrier, command, flags, cpuId);
}

bool registerExpeditedMembarrier(membarrier_call call) noexcept {
  const long commands = call(MEMBARRIER_CMD_QUERY, 0, 0);
  if (commands < 0 || (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0) {
    return false;
  }
  return call(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
}

bool isMembarrierUsable() noexcept {
  static const bool usable = [] {
    const bool registered = registerExpeditedMembarrier(&systemMembarrier);
    g_useMembarrier.store(registered, std::memory_order_relaxed);
    return registered;
  }();
  return usable;
}

void expeditedMembarrier() noexcept {
  if (systemMembarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) != 0) {
    const int error = errno;
    system::abort("membarrier failed: " + error::strerror(error));
  }
}

void membarrier_entry_fence::prepare() noexcept {
  if (!isMembarrierUsable()) {
    system::abort("membarrier unavailable: the kernel refuses private expedited barriers");
  }
}

}  // namespace bex::lockfree::_lf_thread_tracker_detail
