#include "toolkit/util/system/thread_defaults.h"

#include <dlfcn.h>
#include <pthread.h>

#include <utility>

namespace bex::system::thread {

namespace {

std::uint64_t g_defaultStackSize = 0;

std::function<void()>& terminateFunction() {
  static std::function<void()> instance;
  return instance;
}

using attr_default_fn = int (*)(pthread_attr_t*);
using set_attr_default_fn = int (*)(const pthread_attr_t*);

// The process's default stack size before the first change, which is what 0 asks for again; 0 when
// the system library cannot tell it.
std::uint64_t systemStackSize() {
  static const std::uint64_t size = [] {
    const auto getDefault = reinterpret_cast<attr_default_fn>(::dlsym(RTLD_DEFAULT, "pthread_getattr_default_np"));
    pthread_attr_t attributes;
    if (getDefault == nullptr || getDefault(&attributes) != 0) {
      return std::uint64_t{0};
    }
    std::size_t bytes = 0;
    ::pthread_attr_getstacksize(&attributes, &bytes);
    ::pthread_attr_destroy(&attributes);
    return std::uint64_t{bytes};
  }();
  return size;
}

// Looked up by name so that the program runs on system libraries that lack it.
void setProcessDefaultStackSize(std::uint64_t bytes) {
  const auto setDefault = reinterpret_cast<set_attr_default_fn>(::dlsym(RTLD_DEFAULT, "pthread_setattr_default_np"));
  const std::uint64_t stackSize = bytes != 0 ? bytes : systemStackSize();
  pthread_attr_t attributes;
  if (setDefault == nullptr || stackSize == 0 || ::pthread_attr_init(&attributes) != 0) {
    return;
  }
  if (::pthread_attr_setstacksize(&attributes, stackSize) == 0) {
    setDefault(&attributes);
  }
  ::pthread_attr_destroy(&attributes);
}

}  // namespace

void defaultStackSize(std::uint64_t bytes) {
  systemStackSize();  // remembered before it changes
  g_defaultStackSize = bytes;
  setProcessDefaultStackSize(bytes);
}

std::uint64_t defaultStackSize() noexcept { return g_defaultStackSize; }

void setThreadTerminateFunction(std::function<void()> fn) { terminateFunction() = std::move(fn); }

void thread_terminate() {
  if (const std::function<void()>& fn = terminateFunction()) {
    fn();
  }
}

}  // namespace bex::system::thread
