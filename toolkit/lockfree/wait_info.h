#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "toolkit/lock/rw_spin_lock.h"
#include "toolkit/lockfree/thread_record.h"

namespace bex::lockfree::_lf_thread_tracker_detail {

// The registry of one tracked structure type: every live thread that has entered a structure of the
// type, and the `wait` that returns once no thread is still inside a given instance.
//
// Registrations and thread ends are queued on two stacks and folded into the active list only when a
// `wait` finds them pending, so the cost falls on the rare side. Walks hold the lock for reading and
// everything that changes the list holds it for writing, so a record is never freed while a walk may
// visit it. The lock is held only for bounded steps, never while waiting for another lock.
//
// A thread's end is recorded by the destructor of the registry's thread-specific-data key. A later exit
// destructor of the same thread may still operate, even in the thread library's last round, after
// which no destructor is called any more: it registers a record that is retired at once and freed only
// when the thread has ended. (A thread whose very first registration comes in that last round, after
// the round has passed the key, keeps its record for good; the record reads as outside once the thread
// is gone.)
//
// A registry has static storage and is constant-initialised, so structures may be used during static
// initialisation. It is never destroyed: threads that outlive `main` (detached threads, a thread ending
// during exit) still reach it, and the process's exit reclaims its records.
class wait_info {
 public:
  // The barrier `wait` issues before it reads the threads' counters (see thread_tracker_fence.h).
  using barrier_function = void (*)() noexcept;

  constexpr explicit wait_info(barrier_function beforeWalk) noexcept : _beforeWalk(beforeWalk) {}
  wait_info(const wait_info&) = delete;
  wait_info& operator=(const wait_info&) = delete;

  // Returns once every thread that was inside an operation on `instance` when the call began has left
  // it. The caller has already made the memory it retires unreachable from the instance. No time limit:
  // a thread that stays inside keeps the caller spinning (yielding on a tiny host).
  void wait(std::uintptr_t instance) noexcept;

  // Registers the calling thread: stores its new record (counter 1: outside) into `*holder`, the
  // thread's own pointer for the type, and returns it. The record is retired when the thread ends. Ends
  // the process when no record or thread-specific key can be had.
  thread_record* registerThread(thread_record** holder) noexcept;

  // The records on the active list; registrations and ends since the last `wait` are not yet counted.
  // For diagnostics and tests.
  std::size_t activeRecordCount() noexcept;

 private:
  // The destructor of `_key`: retires the ending thread's record.
  static void _onThreadExit(void* record) noexcept;
  void _retire(thread_record* record) noexcept;
  // Moves `_added` into the active list, then unlinks and frees the records of `_retired` except those
  // whose threads are still ending, which stay pending. The caller holds `_lock` for writing.
  void _processUpdates() noexcept;

  pthread_key_t _key = 0;
  bool _hasKey = false;
  lock::rw_spin_lock _lock;
  thread_record* _records = nullptr;  // newest record of the active list, linked through `prev`
  thread_record* _added = nullptr;
  thread_record* _retired = nullptr;
  std::atomic<std::uint32_t> _pending{0};  // registrations and ends not yet processed
  barrier_function _beforeWalk;
};

}  // namespace bex::lockfree::_lf_thread_tracker_detail
