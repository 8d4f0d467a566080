#include "toolkit/util/pcre_stack_guard.h"

#include <pthread.h>

#include <cstddef>

namespace bex {

namespace {

// 0 until the calling thread's bounds have been read.
constinit thread_local std::uintptr_t t_stackLowAddress = 0;

std::uintptr_t currentStackPosition() noexcept { return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)); }

std::uintptr_t readStackLowAddress() noexcept {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) {
    return 0;
  }
  void* low = nullptr;
  std::size_t size = 0;
  const int result = pthread_attr_getstack(&attributes, &low, &size);
  pthread_attr_destroy(&attributes);
  return result == 0 ? reinterpret_cast<std::uintptr_t>(low) : 0;
}

}  // namespace

pcre_stack_guard pcre_stack_guard::forCallingThread() noexcept {
  if (t_stackLowAddress == 0) {
    std::uintptr_t low = readStackLowAddress();
    if (low == 0) {
      const std::uintptr_t position = currentStackPosition();
      low = position > kAssumedStackByteCount ? position - kAssumedStackByteCount : 1;
    }
    t_stackLowAddress = low;
  }
  return pcre_stack_guard(t_stackLowAddress);
}

int pcre_stack_guard::guardCallback(std::uint32_t, void* guard) noexcept {
  auto* self = static_cast<pcre_stack_guard*>(guard);
  const std::uintptr_t position = currentStackPosition();
  if (self->_stackLowAddress >= position || position - self->_stackLowAddress <= kReservedByteCount) {
    self->_hasRoom = false;
    return -1;
  }
  return 0;
}

}  // namespace bex
