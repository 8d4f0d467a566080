#include "toolkit/lockfree/thread_end_marker.h"

#include <cerrno>

#include "toolkit/util/system/abort.h"
#include "toolkit/util/system/strerror.h"

namespace bex::lockfree::_lf_thread_tracker_detail {

namespace {

// None of these calls fails on a valid robust mutex; a failure means a broken marker, so the process
// ends rather than free what an ended thread may still be using.
void requireSuccess(int error, const char* call) noexcept {
  if (error != 0) {
    system::abort(zarn::zarn_string(call) + " failed: " + error::strerror(error));
  }
}

}  // namespace

thread_end_marker::thread_end_marker() noexcept {
  pthread_mutexattr_t attributes;
  requireSuccess(::pthread_mutexattr_init(&attributes), "pthread_mutexattr_init");
  requireSuccess(::pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST), "pthread_mutexattr_setrobust");
  requireSuccess(::pthread_mutex_init(&_mutex, &attributes), "pthread_mutex_init");
  ::pthread_mutexattr_destroy(&attributes);
}

thread_end_marker::~thread_end_marker() { ::pthread_mutex_destroy(&_mutex); }

// A try-lock of the free mutex: nothing ever waits for it, so no lock order is implied.
void thread_end_marker::hold() noexcept { requireSuccess(::pthread_mutex_trylock(&_mutex), "pthread_mutex_trylock"); }

bool thread_end_marker::hasEnded() noexcept {
  const int result = ::pthread_mutex_trylock(&_mutex);
  if (result == EBUSY) {
    return false;
  }
  if (result == EOWNERDEAD) {
    requireSuccess(::pthread_mutex_consistent(&_mutex), "pthread_mutex_consistent");
  } else {
    requireSuccess(result, "pthread_mutex_trylock");
  }
  requireSuccess(::pthread_mutex_unlock(&_mutex), "pthread_mutex_unlock");
  return true;
}

}  // namespace bex::lockfree::_lf_thread_tracker_detail
