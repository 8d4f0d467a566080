#pragma once

#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "toolkit/util/system/futex.h"

namespace bex::sync {

// An event word that any number of threads wait on and any number advance; sleeping is a futex wait on
// the word itself.
//
// Bits 1-31 count notifications (each adds 2, wrapping), bit 0 says a waiter may be asleep. A waiter
// keeps an `expected` value, the word as it last saw it with bit 0 set, and never sleeps once the word
// differs from it, so a notification between the waiter's check of its condition and its sleep is not
// lost. Waiter:
//   unsigned expected = event.expected();
//   while (!condition()) { timespec t{0, 1000000}; event._wait(expected, &t); }
// Notifier: make the change visible, then `notifyAll` or `notifyOne`.
// Returns from `_wait` without the condition are normal; callers always re-check it. `notifyOne` clears
// bit 0 even if other sleepers remain, so those wake only at their time-out: waiters of a word that
// gets `notifyOne` must pass one.
//
// The word needs no set-up beyond 0 and must outlive every thread that may still use it.
// `Kind` is 1 in every use. `Futex` performs the system calls; tests substitute a fake.
template <unsigned Kind, typename Futex = system::futex::kernel_futex>
class mpmc_event_waiter_t {
  static_assert(Kind == 1u, "only the kind 1 event word is defined");

 public:
  // Results of `_wait`.
  static constexpr unsigned kChanged = 0;   // the word differed from `expected`; no sleep
  static constexpr unsigned kWoken = 1;     // woken by a notification (or spuriously)
  static constexpr unsigned kTimedOut = 2;  // the time-out expired
  static constexpr unsigned kFailed = 3;    // the futex call failed otherwise; `expected` unchanged

  constexpr mpmc_event_waiter_t() noexcept = default;
  mpmc_event_waiter_t(const mpmc_event_waiter_t&) = delete;
  mpmc_event_waiter_t& operator=(const mpmc_event_waiter_t&) = delete;

  // A waiter's first `expected`: the word now, with bit 0 set.
  unsigned expected() const noexcept { return _word.load(std::memory_order_acquire) | 1u; }

  // Sleeps while the word still equals `expected`, at most the relative `timeout` (null: no limit; a
  // signal restarts the sleep with the full time-out). On kChanged and kTimedOut `expected` receives the
  // word with bit 0 set; on kWoken the word as read after waking, bit 0 not forced, so the next call
  // returns kChanged at once unless the word is exactly as it was read.
  unsigned _wait(unsigned& expected, const timespec* timeout) noexcept {
    unsigned seen = _word.load(std::memory_order_acquire) | 1u;
    if (seen != expected) {
      expected = seen;
      return kChanged;
    }
    for (;;) {
      _word.fetch_or(1u);
      seen = _word.load(std::memory_order_acquire) | 1u;
      if (seen != expected) {
        expected = seen;
        return kChanged;
      }
      const long result = Futex::wait(&_word, seen, timeout);
      if (result == 0) {
        expected = _word.load(std::memory_order_acquire);
        return kWoken;
      }
      if (result == -1) {
        switch (errno) {
          case EAGAIN:
            expected = seen;
            return kChanged;
          case ETIMEDOUT:
            expected = seen;
            return kTimedOut;
          case EINTR:
            break;
          default:
            return kFailed;
        }
      }
    }
  }

  // Advances the sequence and wakes every sleeper; a single locked add when nobody sleeps.
  void notifyAll() noexcept { system::futex::bumpAndWakeAll<Futex>(_word); }

  // Advances the sequence and wakes at most one sleeper (see the class comment on time-outs).
  void notifyOne() noexcept { system::futex::bumpAndWake<Futex>(_word, 1); }

  // The word as it is now; for diagnostics and tests.
  std::uint32_t value() const noexcept { return _word.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::uint32_t> _word{0};
};

}  // namespace bex::sync
