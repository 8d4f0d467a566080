#pragma once

#include <pthread.h>

namespace bex {

// A system mutex of the adaptive kind (PTHREAD_MUTEX_ADAPTIVE_NP): it spins briefly before sleeping, which
// suits the short critical sections of the toolkit's bookkeeping. Usable with std::lock_guard and
// std::unique_lock. Not recursive; any thread may use it. Constant-initialised, so a namespace-scope
// instance may be locked by any static initialiser.
class adaptive_mutex {
 public:
  constexpr adaptive_mutex() noexcept = default;
  ~adaptive_mutex() { ::pthread_mutex_destroy(&_mutex); }
  adaptive_mutex(const adaptive_mutex&) = delete;
  adaptive_mutex& operator=(const adaptive_mutex&) = delete;

  void lock() noexcept { ::pthread_mutex_lock(&_mutex); }
  bool try_lock() noexcept { return ::pthread_mutex_trylock(&_mutex) == 0; }
  void unlock() noexcept { ::pthread_mutex_unlock(&_mutex); }

 private:
  pthread_mutex_t _mutex = PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP;
};

}  // namespace bex
