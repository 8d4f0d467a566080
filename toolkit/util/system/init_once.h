#pragma once

#include <atomic>
#include <cstdint>
#include <new>
#include <utility>

#include "toolkit/memory/allocate.h"
#include "toolkit/util/atomic/spin_pause.h"

namespace bex::system {

// The holder of one process-wide object: a component's implementation object, created by whichever thread
// asks first and destroyed by the component's terminate or, failing that, at process exit.
//
// Two words: the state and the object's address. The state moves 0 (none) -> 1 (being created) -> 2 (ready)
// -> 3 (being destroyed) -> 0 by compare-and-swap, so exactly one thread creates and exactly one destroys.
// A caller that finds 1 or 3 spins until it changes and uses the object only in state 2. The object lives in
// a 128-byte aligned block of `bex::memory::aligned::allocate`, so it shares no cache line with its
// neighbours.
//
// Declare holders `constinit` at namespace scope: the state is then 0 from program load and any static
// initialiser may create the object. Any thread may call any member; using the object after another thread
// destroyed it is the caller's fault, as with any component used after its terminate.
template <typename T>
class init_once {
 public:
  static constexpr std::int64_t none = 0;
  static constexpr std::int64_t being_created = 1;
  static constexpr std::int64_t ready = 2;
  static constexpr std::int64_t being_destroyed = 3;

  constexpr init_once() noexcept = default;
  ~init_once() { destroy(); }
  init_once(const init_once&) = delete;
  init_once& operator=(const init_once&) = delete;

  // The object in state 2; null in any other state.
  T* get() const noexcept {
    return _state.load(std::memory_order_acquire) == ready ? _object.load(std::memory_order_acquire) : nullptr;
  }

  // The object, constructed from `args` when none exists. A constructor that throws leaves the state 0 and
  // the exception goes on to the caller.
  template <typename... Args>
  T& create(Args&&... args) {
    spin_pause backoff;
    for (;;) {
      std::int64_t state = _state.load(std::memory_order_acquire);
      if (state == ready) {
        // A destroyer may clear the address between the two loads; then look again.
        T* object = _object.load(std::memory_order_acquire);
        if (object != nullptr) return *object;
        continue;
      }
      if (state == none && _state.compare_exchange_strong(state, being_created, std::memory_order_acq_rel)) {
        return construct(std::forward<Args>(args)...);
      }
      backoff.pause();
    }
  }

  // Destroys a ready object and frees its block; the state is then 0. When another thread is destroying
  // it, waits until that thread has finished. Does nothing in states 0 and 1.
  void destroy() noexcept {
    std::int64_t state = ready;
    if (_state.compare_exchange_strong(state, being_destroyed, std::memory_order_acq_rel)) {
      T* object = _object.load(std::memory_order_acquire);
      object->~T();
      ::bex::memory::aligned::deallocate(object);
      _object.store(nullptr, std::memory_order_release);
      _state.store(none, std::memory_order_release);
      return;
    }
    spin_pause backoff;
    while (_state.load(std::memory_order_acquire) == being_destroyed) backoff.pause();
  }

  std::int64_t state() const noexcept { return _state.load(std::memory_order_acquire); }

 private:
  // Runs in state 1, on the one thread that won the compare-and-swap.
  template <typename... Args>
  T& construct(Args&&... args) {
    void* block = ::bex::memory::aligned::allocate<128>(sizeof(T));
    T* object;
    try {
      object = new (block) T(std::forward<Args>(args)...);
    } catch (...) {
      ::bex::memory::aligned::deallocate(block);
      _state.store(none, std::memory_order_release);
      throw;
    }
    _object.store(object, std::memory_order_release);
    _state.store(ready, std::memory_order_release);
    return *object;
  }

  std::atomic<std::int64_t> _state{none};
  std::atomic<T*> _object{nullptr};
};

}  // namespace bex::system
