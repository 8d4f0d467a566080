#pragma once

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdint>

#include "toolkit/util/zarn_string.h"

namespace bex::lock {

// A mutex that remembers who holds it and since when, and that reports long waits instead of waiting
// silently: a caller that takes it with a time-out gets a warning (00-0080) each time the time-out passes,
// naming itself, the holder and how long each has waited or held it, and still gets the lock in the end.
// Errors of the system mutex are reported (00-0081, 00-0082).
//
// Any thread may use it. The messages look up thread names in the thread monitor, so the lock must not be
// taken on the thread monitor's logging path. Readers and writers share one exclusive mutex.
class monitored_mutex_lock {
 public:
  // 1 selects an adaptive mutex (spins briefly before sleeping); any other value the system default.
  enum mutex_type : int { default_mutex = 0, adaptive_mutex = 1 };

  monitored_mutex_lock() noexcept : monitored_mutex_lock(adaptive_mutex) {}
  explicit monitored_mutex_lock(mutex_type type) noexcept;
  ~monitored_mutex_lock();
  monitored_mutex_lock(const monitored_mutex_lock&) = delete;
  monitored_mutex_lock& operator=(const monitored_mutex_lock&) = delete;

  // Waits as long as needed.
  void lock();
  // As lock(), reporting 00-0080 each time `timeoutSeconds` passes while waiting; 0 means lock().
  void lock(std::uint64_t timeoutSeconds);
  // As lock(seconds) with a finer time-out; zero or less means lock().
  void lock_for(std::chrono::nanoseconds timeout);
  // Takes the mutex only when it is free; reports nothing.
  bool try_lock();
  // Releases the mutex; an error of the system call is reported (00-0082) and otherwise ignored.
  void unlock();

  void lock_read() { lock(); }
  void lock_write() { lock(); }
  void unlock_read() { unlock(); }
  void unlock_write() { unlock(); }

  // The text that names the lock in its messages; set by the lock's owner before the lock is shared.
  void setFingerprint(const zarn::zarn_string& fingerprint) { _fingerprint = fingerprint; }
  const zarn::zarn_string& fingerprint() const noexcept { return _fingerprint; }

  // The holder's kernel thread id and the time-stamp counter when it took the lock; 0 when free. Read
  // without synchronisation, so a waiter sees the holder of that moment.
  std::uint64_t ownerThreadId() const noexcept { return _ownerThreadId.load(std::memory_order_relaxed); }
  std::uint64_t ownerSince() const noexcept { return _ownerSince.load(std::memory_order_relaxed); }

 private:
  void _recordHolder() noexcept;
  // Seconds since the holder took the lock; 0 when the lock is free.
  double _ownerElapsedSeconds(std::uint64_t now) const noexcept;
  void _reportWait(std::uint64_t waitStart, std::uint64_t threadId);
  void _reportLockError(std::uint64_t threadId, int error);

  pthread_mutex_t _mutex;
  std::atomic<std::uint64_t> _ownerThreadId{0};
  std::atomic<std::uint64_t> _ownerSince{0};
  zarn::zarn_string _fingerprint;
};

}  // namespace bex::lock
