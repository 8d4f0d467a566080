#include "zarn/core/zarn_monitored_mutex.h"

#include <errno.h>
#include <time.h>

#include <algorithm>

#include "toolkit/errors/errors.h"
#include "toolkit/logger/zarn_logger.h"
#include "toolkit/util/cached_thread_id.h"
#include "toolkit/util/system/strerror.h"
#include "toolkit/util/system/time.h"
#include "toolkit/util/system/tsc.h"
#include "toolkit/util/wrap/link_wrappers.h"
#include "zarn/core/zarn_thread_monitor.h"

namespace bex::lock {

namespace {

constexpr long kNanosecondsPerSecond = 1'000'000'000;
// Longer time-outs are cut to this (about 136 years), so that neither the time-out in nanoseconds nor a
// deadline overflows.
constexpr std::uint64_t kMaxTimeoutSeconds = std::uint64_t{1} << 32;
// A plain lock that fails retries after this pause, so that a lasting error is not reported in a tight loop.
constexpr timespec kLockErrorPause{1, 0};

timespec deadlineAfter(const timespec& interval) noexcept {
  timespec deadline{};
  __wrap_clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += interval.tv_sec;
  deadline.tv_nsec += interval.tv_nsec;
  if (deadline.tv_nsec >= kNanosecondsPerSecond) {
    deadline.tv_nsec -= kNanosecondsPerSecond;
    ++deadline.tv_sec;
  }
  return deadline;
}

void sleepUntil(const timespec& deadline) noexcept {
  while (::clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

double ticksToSeconds(std::uint64_t ticks) noexcept {
  return static_cast<double>(ticks) * system::time::g_ticksToSecondsMultiplier;
}

zarn::zarn_string nameOf(std::uint64_t threadId) {
  return zarn::zarn_thread_monitor::threadName(static_cast<pid_t>(threadId));
}

}  // namespace

monitored_mutex_lock::monitored_mutex_lock(mutex_type type) noexcept {
  pthread_mutexattr_t attributes;
  ::pthread_mutexattr_init(&attributes);
  ::pthread_mutexattr_settype(&attributes, type == adaptive_mutex ? PTHREAD_MUTEX_ADAPTIVE_NP : PTHREAD_MUTEX_DEFAULT);
  ::pthread_mutex_init(&_mutex, &attributes);
  ::pthread_mutexattr_destroy(&attributes);
}

monitored_mutex_lock::~monitored_mutex_lock() { ::pthread_mutex_destroy(&_mutex); }

void monitored_mutex_lock::lock() {
  for (;;) {
    const int error = ::pthread_mutex_lock(&_mutex);
    if (error == 0) {
      break;
    }
    _reportLockError(cachedThreadId(), error);
    ::nanosleep(&kLockErrorPause, nullptr);
  }
  _recordHolder();
}

void monitored_mutex_lock::lock(std::uint64_t timeoutSeconds) {
  if (timeoutSeconds == 0) {
    lock();
    return;
  }
  lock_for(std::chrono::seconds(std::min(timeoutSeconds, kMaxTimeoutSeconds)));
}

void monitored_mutex_lock::lock_for(std::chrono::nanoseconds timeout) {
  if (timeout.count() <= 0) {
    lock();
    return;
  }
  // A free lock is taken without reading the clock for a deadline.
  if (try_lock()) {
    return;
  }
  const timespec interval{static_cast<time_t>(timeout.count() / kNanosecondsPerSecond),
                          static_cast<long>(timeout.count() % kNanosecondsPerSecond)};
  const std::uint64_t waitStart = system::tsc::read();
  const std::uint64_t threadId = static_cast<std::uint64_t>(cachedThreadId());
  for (;;) {
    const timespec deadline = deadlineAfter(interval);
    const int error = ::pthread_mutex_timedlock(&_mutex, &deadline);
    if (error == 0) {
      break;
    }
    if (error == ETIMEDOUT) {
      _reportWait(waitStart, threadId);
      continue;
    }
    _reportLockError(threadId, error);
    // A lasting error would otherwise be reported in a tight loop: retry once per time-out.
    sleepUntil(deadline);
  }
  _recordHolder();
}

bool monitored_mutex_lock::try_lock() {
  if (::pthread_mutex_trylock(&_mutex) != 0) {
    return false;
  }
  _recordHolder();
  return true;
}

void monitored_mutex_lock::unlock() {
  const std::uint64_t owner = _ownerThreadId.load(std::memory_order_relaxed);
  _ownerThreadId.store(0, std::memory_order_relaxed);
  _ownerSince.store(0, std::memory_order_relaxed);
  const int error = ::pthread_mutex_unlock(&_mutex);
  if (error != 0 && zarn_logger::willLog(errors::E000082)) {
    zarn_logger::log(
        errors::E000082(_fingerprint, owner, nameOf(owner), static_cast<const void*>(this), error::strerror(error)));
  }
}

void monitored_mutex_lock::_recordHolder() noexcept {
  _ownerThreadId.store(static_cast<std::uint64_t>(cachedThreadId()), std::memory_order_relaxed);
  _ownerSince.store(system::tsc::read(), std::memory_order_relaxed);
}

double monitored_mutex_lock::_ownerElapsedSeconds(std::uint64_t now) const noexcept {
  const std::uint64_t since = _ownerSince.load(std::memory_order_relaxed);
  return since == 0 || now < since ? 0.0 : ticksToSeconds(now - since);
}

void monitored_mutex_lock::_reportWait(std::uint64_t waitStart, std::uint64_t threadId) {
  // The name look-ups take the monitor's mutex: skip them when nobody wants the message.
  if (!zarn_logger::willLog(errors::E000080)) {
    return;
  }
  const std::uint64_t now = system::tsc::read();
  const std::uint64_t owner = _ownerThreadId.load(std::memory_order_relaxed);
  zarn_logger::log(errors::E000080(_fingerprint, threadId, nameOf(threadId), ticksToSeconds(now - waitStart), owner,
                                   nameOf(owner), static_cast<const void*>(this), _ownerElapsedSeconds(now)));
}

void monitored_mutex_lock::_reportLockError(std::uint64_t threadId, int error) {
  if (!zarn_logger::willLog(errors::E000081)) {
    return;
  }
  const std::uint64_t now = system::tsc::read();
  const std::uint64_t owner = _ownerThreadId.load(std::memory_order_relaxed);
  zarn_logger::log(errors::E000081(_fingerprint, threadId, nameOf(threadId), owner, nameOf(owner),
                                   static_cast<const void*>(this), _ownerElapsedSeconds(now), error::strerror(error)));
}

}  // namespace bex::lock
