#include "toolkit/memory/mpsc_memory_cache_thread_name.h"

#include <pthread.h>

#include <atomic>

namespace bex::memory::cache_thread_name {
namespace {

// Linux thread names are at most 15 characters plus the terminator.
constexpr std::size_t kThreadNameCapacity = 16;

zarn::zarn_string ownName() {
  char name[kThreadNameCapacity] = {};
  if (::pthread_getname_np(::pthread_self(), name, sizeof(name)) != 0) {
    return zarn::zarn_string();
  }
  return zarn::zarn_string(name);
}

std::atomic<source_function> g_source{&ownName};

}  // namespace

zarn::zarn_string current() { return g_source.load(std::memory_order_acquire)(); }

source_function install(source_function source) noexcept {
  return g_source.exchange(source != nullptr ? source : &ownName, std::memory_order_acq_rel);
}

}  // namespace bex::memory::cache_thread_name
