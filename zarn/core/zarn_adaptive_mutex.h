#pragma once

#include <pthread.h>

namespace zarn {

// A mutex that spins briefly before it sleeps, for locks held only for a few instructions. Constant-
// initialised, so a namespace-scope instance may be locked by any static initialiser. Meets the standard
// Lockable requirements (std::lock_guard, std::unique_lock).
class zarn_adaptive_mutex {
 public:
  constexpr zarn_adaptive_mutex() noexcept = default;
  ~zarn_adaptive_mutex() { ::pthread_mutex_destroy(&_mutex); }
  zarn_adaptive_mutex(const zarn_adaptive_mutex&) = delete;
  zarn_adaptive_mutex& operator=(const zarn_adaptive_mutex&) = delete;

  // An adaptive mutex reports no error on a valid object (locking it twice on one thread deadlocks rather
  // than failing), so there is no result to act on.
  void lock() noexcept { ::pthread_mutex_lock(&_mutex); }
  bool try_lock() noexcept { return ::pthread_mutex_trylock(&_mutex) == 0; }
  void unlock() noexcept { ::pthread_mutex_unlock(&_mutex); }

 private:
  pthread_mutex_t _mutex = PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP;
};

}  // namespace zarn
