#include "toolkit/sync/posix_semaphore.h"

#include <cerrno>

namespace bex::sync {

namespace {
constexpr std::uint64_t kNanosecondsPerSecond = 1000000000ULL;
}  // namespace

// An initial count of 0 is always valid, so sem_init cannot fail here.
posix_semaphore::posix_semaphore() noexcept { ::sem_init(&_semaphore, 0, 0); }

posix_semaphore::~posix_semaphore() { ::sem_destroy(&_semaphore); }

bool posix_semaphore::post() noexcept { return ::sem_post(&_semaphore) == 0; }

int posix_semaphore::nanoWait(std::uint64_t nanoseconds) noexcept {
  timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  const timespec deadline = deadlineAfter(now, nanoseconds);
  for (;;) {
    if (::sem_clockwait(&_semaphore, CLOCK_MONOTONIC, &deadline) == 0) {
      return kDecremented;
    }
    if (errno == ETIMEDOUT) {
      return kTimedOut;
    }
    if (errno != EINTR) {
      return kFailed;
    }
  }
}

timespec deadlineAfter(const timespec& now, std::uint64_t nanoseconds) noexcept {
  timespec deadline;
  deadline.tv_sec = now.tv_sec + static_cast<time_t>(nanoseconds / kNanosecondsPerSecond);
  long fraction = now.tv_nsec + static_cast<long>(nanoseconds % kNanosecondsPerSecond);
  if (fraction >= static_cast<long>(kNanosecondsPerSecond)) {
    deadline.tv_sec += fraction / static_cast<long>(kNanosecondsPerSecond);
    fraction %= static_cast<long>(kNanosecondsPerSecond);
  }
  deadline.tv_nsec = fraction;
  return deadline;
}

}  // namespace bex::sync
