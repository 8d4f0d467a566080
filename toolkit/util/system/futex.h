#pragma once

#include <time.h>

#include <atomic>
#include <climits>
#include <cstdint>

// Futex calls on 32-bit words, and the wake-up of a sequence word that every waiter of the toolkit
// sleeps on. Any thread may call them.
namespace bex::system::futex {

static_assert(sizeof(std::atomic<std::uint32_t>) == 4 && std::atomic<std::uint32_t>::is_always_lock_free,
              "the kernel reads a futex word as a plain 32-bit value");

// The system calls, with the private flag chosen at start-up (`g_private_bits`). Code that must observe
// or fake the calls takes the operations as a template parameter defaulting to this one.
struct kernel_futex {
  // FUTEX_WAIT: sleeps while `*word` equals `value`, at most `timeout` (relative; null: no limit).
  // 0 when woken, else -1 with errno (EAGAIN: the word differed, ETIMEDOUT, EINTR, ...).
  static long wait(std::atomic<std::uint32_t>* word, std::uint32_t value, const timespec* timeout) noexcept;
  // FUTEX_WAKE: wakes up to `count` sleepers; the number woken, or -1 with errno.
  static long wake(std::atomic<std::uint32_t>* word, int count) noexcept;
};

// A sequence word: bit 0 says a waiter may be sleeping on it, bits 1-31 count events (adding 2 never
// disturbs bit 0; the count wraps). Advances the sequence and, only when bit 0 was set, clears it and
// wakes up to `count` sleepers: a notification nobody sleeps on is one locked add and no system call.
template <typename Futex = kernel_futex>
void bumpAndWake(std::atomic<std::uint32_t>& word, int count) noexcept {
  if ((word.fetch_add(2) & 1u) != 0) {
    word.fetch_and(~1u);
    Futex::wake(&word, count);
  }
}

// `bumpAndWake` for every sleeper: the one implementation of "advance and wake all" on a sequence word.
template <typename Futex = kernel_futex>
void bumpAndWakeAll(std::atomic<std::uint32_t>& word) noexcept {
  bumpAndWake<Futex>(word, INT_MAX);
}

}  // namespace bex::system::futex
