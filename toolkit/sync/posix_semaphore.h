#pragma once

#include <semaphore.h>
#include <time.h>

#include <cstdint>

namespace bex::sync {

// A process-private POSIX semaphore, initially 0, with a wait bounded by a number of nanoseconds.
// Any thread may post or wait. The bound is measured on the monotonic clock, so a change of the
// wall-clock time neither stretches nor cuts a wait short.
class posix_semaphore {
 public:
  // Results of `nanoWait`.
  static constexpr int kTimedOut = 0;
  static constexpr int kDecremented = 1;
  static constexpr int kFailed = 2;

  posix_semaphore() noexcept;
  ~posix_semaphore();
  posix_semaphore(const posix_semaphore&) = delete;
  posix_semaphore& operator=(const posix_semaphore&) = delete;

  // Adds 1 and wakes a waiter; false when the count is already at its maximum (SEM_VALUE_MAX).
  bool post() noexcept;

  // Waits until the semaphore can be decremented or `nanoseconds` have passed; an interrupted wait
  // resumes with the same deadline.
  int nanoWait(std::uint64_t nanoseconds) noexcept;

 private:
  sem_t _semaphore;
};

// The time `nanoseconds` after `now`, with the nanosecond field in 0..999,999,999.
timespec deadlineAfter(const timespec& now, std::uint64_t nanoseconds) noexcept;

}  // namespace bex::sync
