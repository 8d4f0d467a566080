#pragma once

#include <atomic>
#include <cerrno>
#include <type_traits>

#include "toolkit/util/atomic/spin_pause.h"

namespace bex::lock {

// A lock over one word of 8, 16, 32 or 64 bits for short critical sections: 0 is free, 1 held.
//
// No owner, no count, no waiter list: a waiter retries a compare-and-swap with the toolkit's back-off
// between tries, which yields instead of pausing on a host with a single usable processor. The record
// that embeds the lock chooses the width. Not recursive (a thread taking a lock it holds spins forever)
// and any thread may release it. A zeroed word is a free lock; nothing needs destroying.
//
// `Backoff` is the step between tries; tests substitute a counting one.
template <typename T, typename Backoff = spin_pause>
class spin_lock_impl {
  static_assert(std::is_same_v<T, unsigned char> || std::is_same_v<T, unsigned short> ||
                    std::is_same_v<T, unsigned int> || std::is_same_v<T, unsigned long>,
                "a spin lock word is unsigned char, short, int or long");

 public:
  constexpr spin_lock_impl() noexcept = default;
  spin_lock_impl(const spin_lock_impl&) = delete;
  spin_lock_impl& operator=(const spin_lock_impl&) = delete;

  // One compare-and-swap from 0 to 1; `errno` is not touched.
  bool try_lock() noexcept {
    T expected = 0;
    return _word.compare_exchange_strong(expected, T(1));
  }

  // The uncontended path is the one compare-and-swap, inline; only contention leaves the call site.
  void lock() noexcept {
    if (!try_lock()) [[unlikely]] {
      _spin();
    }
  }

  // The contended acquisition: returns holding the lock, with `errno` as the caller left it (a yield
  // between tries must not disturb an error the caller is about to report).
  [[gnu::noinline]] void _spin() noexcept {
    const int savedErrno = errno;
    _spinWithoutErrno();
    errno = savedErrno;
  }

  // The same acquisition for callers that keep `errno` themselves or do not care about it.
  [[gnu::noinline]] void _spinWithoutErrno() noexcept {
    if (try_lock()) {
      return;
    }
    Backoff backoff;
    // Reading before swapping keeps waiters off the line's exclusive ownership until it is free.
    while (_word.load(std::memory_order_relaxed) != 0 || !try_lock()) {
      backoff.pause();
    }
  }

  // A plain store with release ordering; no locked instruction.
  void unlock() noexcept { _word.store(T(0), std::memory_order_release); }

 private:
  std::atomic<T> _word{0};
};

}  // namespace bex::lock
