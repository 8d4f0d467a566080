#include "toolkit/util/cached_thread_id.h"

#include <pthread.h>

#include "toolkit/util/system/system.h"

namespace bex {

namespace {

thread_local pid_t t_threadId = 0;

// The forking thread goes on in the child under a new id; the child's other threads do not exist.
const int g_forgetInChild = ::pthread_atfork(nullptr, nullptr, [] { t_threadId = 0; });

}  // namespace

pid_t cachedThreadId() noexcept {
  if (t_threadId == 0) {
    t_threadId = system::threadId();
  }
  return t_threadId;
}

}  // namespace bex
