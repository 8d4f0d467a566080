#pragma once

#include <atomic>
#include <type_traits>

#include "toolkit/util/atomic/spin_pause.h"

namespace bex {

// A word shared between threads, with the toolkit's atomic operations as members.
//
// Read-modify-write operations are locked instructions with full (sequentially consistent)
// ordering. `load` acquires and `store` releases, which is what publishing and reading a value needs;
// `getValue`/`setValue` are relaxed, for owners that only need an untorn word. The `spin_*`
// members wait with the back-off of `spin_pause`, so a waiter never burns a single-processor host.
//
// Any thread may call any member. The object holds exactly one `T`.
template <typename T>
class atomic {
  static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>, "bex::atomic holds an integer");

 public:
  constexpr atomic() noexcept : _value(T()) {}
  constexpr explicit atomic(T value) noexcept : _value(value) {}
  atomic(const atomic&) = delete;
  atomic& operator=(const atomic&) = delete;

  T load() const noexcept { return _value.load(std::memory_order_acquire); }
  void store(T value) noexcept { _value.store(value, std::memory_order_release); }
  T getValue() const noexcept { return _value.load(std::memory_order_relaxed); }
  void setValue(T value) noexcept { _value.store(value, std::memory_order_relaxed); }

  // True when the value was `expected` and is now `desired`.
  bool cas(T expected, T desired) noexcept { return _value.compare_exchange_strong(expected, desired); }
  // The value found; the swap happened when that equals `expected`.
  T fetch_and_cas(T expected, T desired) noexcept {
    _value.compare_exchange_strong(expected, desired);
    return expected;
  }
  T exchange(T value) noexcept { return _value.exchange(value); }

  // Returns once this thread's own compare-and-swap moved the value from `expected` to `desired`.
  void spin_wait(T expected, T desired) noexcept {
    spin_pause backoff;
    while (!cas(expected, desired)) {
      backoff.pause();
    }
  }

  // Each waits while the condition holds and returns the first value for which it does not.
  T spin_while_equal(T value) const noexcept {
    return spin_while([value](T current) { return current == value; });
  }
  T spin_while_not_equal(T value) const noexcept {
    return spin_while([value](T current) { return current != value; });
  }
  T spin_while_less_than(T value) const noexcept {
    return spin_while([value](T current) { return current < value; });
  }
  T spin_while_less_than_or_equal(T value) const noexcept {
    return spin_while([value](T current) { return current <= value; });
  }
  T spin_while_greater_than(T value) const noexcept {
    return spin_while([value](T current) { return current > value; });
  }
  T spin_while_greater_than_or_equal(T value) const noexcept {
    return spin_while([value](T current) { return current >= value; });
  }

  // Bits are indexed from the least significant (0); masks name several bits at once.
  T fetch_and_set_bit(unsigned bit) noexcept { return fetch_and_or(bitMask(bit)); }
  T fetch_and_clear_bit(unsigned bit) noexcept { return fetch_and_and(static_cast<T>(~bitMask(bit))); }
  T set_bit_and_fetch(unsigned bit) noexcept { return or_and_fetch(bitMask(bit)); }
  T clear_bit_and_fetch(unsigned bit) noexcept { return and_and_fetch(static_cast<T>(~bitMask(bit))); }
  T fetch_and_set_mask(T mask) noexcept { return fetch_and_or(mask); }
  T fetch_and_clear_mask(T mask) noexcept { return fetch_and_and(static_cast<T>(~mask)); }
  T set_mask_and_fetch(T mask) noexcept { return or_and_fetch(mask); }
  T clear_mask_and_fetch(T mask) noexcept { return and_and_fetch(static_cast<T>(~mask)); }

  T fetch_and_add(T value) noexcept { return _value.fetch_add(value); }
  T fetch_and_sub(T value) noexcept { return _value.fetch_sub(value); }
  T fetch_and_or(T value) noexcept { return _value.fetch_or(value); }
  T fetch_and_and(T value) noexcept { return _value.fetch_and(value); }
  T add_and_fetch(T value) noexcept { return static_cast<T>(_value.fetch_add(value) + value); }
  T sub_and_fetch(T value) noexcept { return static_cast<T>(_value.fetch_sub(value) - value); }
  T or_and_fetch(T value) noexcept { return static_cast<T>(_value.fetch_or(value) | value); }
  T and_and_fetch(T value) noexcept { return static_cast<T>(_value.fetch_and(value) & value); }

  void add(T value) noexcept { _value.fetch_add(value); }
  void sub(T value) noexcept { _value.fetch_sub(value); }
  void bitwise_or(T value) noexcept { _value.fetch_or(value); }
  void bitwise_and(T value) noexcept { _value.fetch_and(value); }
  void increment() noexcept { _value.fetch_add(1); }
  T increment_and_fetch() noexcept { return add_and_fetch(1); }
  void decrement() noexcept { _value.fetch_sub(1); }
  T decrement_and_fetch() noexcept { return sub_and_fetch(1); }

  T operator+=(T value) noexcept { return add_and_fetch(value); }
  T operator-=(T value) noexcept { return sub_and_fetch(value); }
  T operator|=(T value) noexcept { return or_and_fetch(value); }
  T operator&=(T value) noexcept { return and_and_fetch(value); }
  T operator++() noexcept { return add_and_fetch(1); }
  T operator++(int) noexcept { return fetch_and_add(1); }
  T operator--() noexcept { return sub_and_fetch(1); }
  T operator--(int) noexcept { return fetch_and_sub(1); }

 private:
  static constexpr T bitMask(unsigned bit) noexcept { return static_cast<T>(T(1) << bit); }

  template <typename Condition>
  T spin_while(Condition holds) const noexcept {
    spin_pause backoff;
    T current = load();
    while (holds(current)) {
      backoff.pause();
      current = load();
    }
    return current;
  }

  std::atomic<T> _value;
};

}  // namespace bex
