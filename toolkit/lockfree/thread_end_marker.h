#pragma once

#include <pthread.h>

namespace bex::lockfree::_lf_thread_tracker_detail {

// Tells other threads whether one thread has ended, from memory that outlives that thread.
//
// The watched thread holds a robust mutex until it ends. The kernel marks such a mutex abandoned when
// its owner exits: after the last code the thread ran, every thread-exit destructor included, and
// before a join of the thread returns. Until then the mutex stays held, so any other thread can ask.
class thread_end_marker {
 public:
  thread_end_marker() noexcept;
  // Only once `hasEnded` has answered true, or when `hold` was never called.
  ~thread_end_marker();
  thread_end_marker(const thread_end_marker&) = delete;
  thread_end_marker& operator=(const thread_end_marker&) = delete;

  // Called at most once, by the thread to watch.
  void hold() noexcept;

  // Any thread but the watched one: true once the watched thread has ended, or when none holds it.
  bool hasEnded() noexcept;

 private:
  pthread_mutex_t _mutex;
};

}  // namespace bex::lockfree::_lf_thread_tracker_detail
