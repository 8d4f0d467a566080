#include "zarn/storage/zarn_file_calls.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "toolkit/util/sleep.h"
#include "toolkit/util/system/time.h"
#include "toolkit/util/system/tsc.h"

namespace zarn {

namespace {

using pwritev_function = ssize_t (*)(int, const iovec*, int, off_t);

int systemOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
void systemSleep(std::uint64_t nanoseconds) { bex::nanosleep(nanoseconds); }

// The counter only when it runs at a constant rate and its rate is known; a zero multiplier would stop
// every retry budget from running out.
double systemSeconds() {
  if (bex::system::time::g_isTscInvariant && bex::system::time::g_ticksToSecondsMultiplier > 0.0) {
    return static_cast<double>(bex::system::tsc::read()) * bex::system::time::g_ticksToSecondsMultiplier;
  }
  timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

file_calls makeSystemCalls() {
  return file_calls{systemOpen,
                    ::close,
                    ::read,
                    ::write,
                    ::pread,
                    ::pwrite,
                    reinterpret_cast<pwritev_function>(::dlsym(RTLD_DEFAULT, "pwritev")),
                    ::lseek,
                    ::writev,
                    ::sendfile,
                    ::ftruncate,
                    ::unlink,
                    ::rename,
                    ::stat,
                    ::fstat,
                    ::access,
                    systemSleep,
                    systemSeconds};
}

std::atomic<const file_calls*> g_calls{nullptr};

}  // namespace

const file_calls& systemFileCalls() noexcept {
  static const file_calls calls = makeSystemCalls();
  return calls;
}

const file_calls& installedFileCalls() noexcept {
  const file_calls* calls = g_calls.load(std::memory_order_acquire);
  return calls != nullptr ? *calls : systemFileCalls();
}

const file_calls* installFileCalls(const file_calls* calls) noexcept {
  const file_calls* previous = g_calls.exchange(calls, std::memory_order_acq_rel);
  return previous != nullptr ? previous : &systemFileCalls();
}

}  // namespace zarn
