#pragma once

#include <atomic>
#include <cstdint>

#include "toolkit/lockfree/thread_record.h"
#include "toolkit/lockfree/thread_tracker_fence.h"
#include "toolkit/lockfree/wait_info.h"

namespace bex::lockfree::_lf_thread_tracker_detail {

// Tells a lock-free structure type S when memory it took out of use can no longer be read by another
// thread.
//
// Every operation brackets its reads of retirable memory (a map's bucket table) with `enter`, given the
// instance, and `leave`, given what `enter` returned. A thread that retires such memory first makes it
// unreachable from the instance (stores the replacement pointer or null), then calls `wait` with the
// instance, then frees it. One tracker per type, not per instance: all instances of S share the type's
// registry and each thread's two words for S, whose instance word tells the instances apart. So two
// operations on structures of the same type must never nest on one thread; different types may.
//
// The thread's counter for S: 0 until its first `enter`, then odd: 3, 7, 11, ... inside (bit 1 set),
// 5, 9, 13, ... outside. It and the instance word live in the thread's record (thread_record.h), not in
// the thread's storage, so a waiter never reads the storage of an ended thread. The counter reads 0
// again once the thread's end was recorded.
//
// `Fence` orders entry against retirement (thread_tracker_fence.h); the default chooses per process.
template <typename S, typename Fence = chosen_entry_fence>
class lf_thread_tracker_impl {
 public:
  // Marks the calling thread inside an operation on `instance`, registering it on its first use of S.
  // Returns the value to hand to `leave`.
  static std::uint64_t enter(const void* instance) noexcept {
    thread_record* record = _record;
    if (record == nullptr) [[unlikely]] {
      record = _register();
    }
    const std::uint64_t counter = record->counter.load(std::memory_order_relaxed);
    record->instance.store(reinterpret_cast<std::uintptr_t>(instance), std::memory_order_relaxed);
    record->counter.store(counter + 2, std::memory_order_release);
    Fence::onEnter();
    return counter + 4;
  }

  // Marks the thread outside again; the release lets a waiter that sees it free what it read.
  static void leave(std::uint64_t exitValue) noexcept { _record->counter.store(exitValue, std::memory_order_release); }

  // Returns once every thread that was inside an operation on `instance` has left it.
  static void wait(std::uintptr_t instance) noexcept { _waitInfo.wait(instance); }

  // The calling thread's counter for S.
  static std::uint64_t counter() noexcept {
    return _record == nullptr ? 0 : _record->counter.load(std::memory_order_relaxed);
  }

  static inline constinit wait_info _waitInfo{&Fence::beforeWalk};

 private:
  [[gnu::noinline]] static thread_record* _register() noexcept {
    Fence::prepare();
    return _waitInfo.registerThread(&_record);
  }

  static inline thread_local constinit thread_record* _record = nullptr;
};

}  // namespace bex::lockfree::_lf_thread_tracker_detail
