#pragma once

#include <atomic>
#include <cstdint>

#include "toolkit/util/atomic/spin_pause.h"

namespace bex::lock {

// A reader/writer spin lock in one 32-bit word, with writer priority.
//
// Bit 31: a writer holds the lock. Bit 30: at least one writer is waiting. Bits 0-29: readers inside.
// 0 is free. Once a writer waits no new reader gets in, so readers already inside drain and the writer
// goes next; a steady stream of writers can starve readers. Waiters back off with the toolkit's step.
// Nothing records the holders: any thread may release, and recursive locking is not detected.
// A zeroed word is a free lock; nothing needs destroying.
//
// `Backoff` is the step between tries; tests substitute a counting one.
template <typename Backoff = spin_pause>
class basic_rw_spin_lock {
 public:
  static constexpr std::uint32_t kWriterHolds = 0x80000000u;
  static constexpr std::uint32_t kWriterWaits = 0x40000000u;
  static constexpr std::uint32_t kReaderMask = 0x3FFFFFFFu;

  constexpr basic_rw_spin_lock() noexcept = default;
  basic_rw_spin_lock(const basic_rw_spin_lock&) = delete;
  basic_rw_spin_lock& operator=(const basic_rw_spin_lock&) = delete;

  void lock_read() noexcept {
    Backoff backoff;
    for (;;) {
      if (_word.load(std::memory_order_relaxed) < kWriterWaits) {
        if (_word.fetch_add(1) < kWriterWaits) {
          return;
        }
        // A writer came first: back out. Its release keeps this transient count intact.
        _word.fetch_sub(1);
      }
      backoff.pause();
    }
  }

  void lock_write() noexcept {
    Backoff backoff;
    std::uint32_t word = _word.load(std::memory_order_relaxed);
    for (;;) {
      // Taking the lock clears a waiting bit; writers still waiting set it again on their next try.
      if ((word & ~kWriterWaits) == 0 && _word.compare_exchange_strong(word, kWriterHolds)) {
        return;
      }
      if ((word & kWriterWaits) == 0) {
        _word.fetch_or(kWriterWaits);
      }
      backoff.pause();
      word = _word.load(std::memory_order_relaxed);
    }
  }

  void unlock_read() noexcept { _word.fetch_sub(1); }

  // Clears bit 31 only: a waiting writer's bit and a reader's transient count must survive.
  void unlock_write() noexcept { _word.fetch_and(~kWriterHolds); }

  // The word as it is now; for diagnostics and tests.
  std::uint32_t value() const noexcept { return _word.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::uint32_t> _word{0};
};

using rw_spin_lock = basic_rw_spin_lock<>;

}  // namespace bex::lock
