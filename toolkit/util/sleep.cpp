#include "toolkit/util/sleep.h"

#include <errno.h>
#include <time.h>

namespace bex {

int nanosleep(std::uint64_t nanoseconds) noexcept {
  constexpr std::uint64_t kNanosPerSecond = 1000000000;
  timespec remaining{static_cast<time_t>(nanoseconds / kNanosPerSecond),
                     static_cast<long>(nanoseconds % kNanosPerSecond)};
  while (::nanosleep(&remaining, &remaining) == -1 && errno == EINTR) {
  }
  return 0;
}

}  // namespace bex
