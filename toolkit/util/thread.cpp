#include "toolkit/util/thread.h"

#include <cxxabi.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <exception>
#include <mutex>
#include <new>
#include <string>

#include "toolkit/errors/errors.h"
#include "toolkit/errors/exception.h"
#include "toolkit/logger/zarn_logger.h"
#include "toolkit/memory/allocate.h"
#include "toolkit/util/system/futex.h"
#include "toolkit/util/system/strerror.h"
#include "toolkit/util/system/system.h"
#include "toolkit/util/system/thread_defaults.h"

namespace bex {

namespace {

constexpr long kStartWaitNanoseconds = 10'000'000;
constexpr long kStartingWaitNanoseconds = 1'000'000;

// pthread attributes that are destroyed however the start ends.
class stack_size_attributes {
 public:
  explicit stack_size_attributes(std::uint64_t stackSize) {
    ::pthread_attr_init(&_attributes);
    const int error = ::pthread_attr_setstacksize(&_attributes, stackSize);
    if (error != 0) {
      ::pthread_attr_destroy(&_attributes);
      throw exception("thread::start - pthread_attr_setstacksize failed for " +
                      zarn::zarn_string(std::to_string(stackSize)) + " bytes: " + error::strerror(error));
    }
  }
  ~stack_size_attributes() { ::pthread_attr_destroy(&_attributes); }
  stack_size_attributes(const stack_size_attributes&) = delete;
  stack_size_attributes& operator=(const stack_size_attributes&) = delete;

  const pthread_attr_t& get() const noexcept { return _attributes; }

 private:
  pthread_attr_t _attributes;
};

}  // namespace

thread_impl::thread_impl(entry_type entry) : _entry(std::move(entry)) {}

bool thread_impl::start(const pthread_attr_t* attributes) {
  const std::lock_guard guard(_mutex);
  return _startLocked(attributes);
}

bool thread_impl::start(const entry_type& entry, const pthread_attr_t* attributes) {
  const std::lock_guard guard(_mutex);
  // Replacing the entry under the mutex keeps a losing starter from touching the entry of a thread that
  // another starter has just launched.
  if (_state.load(std::memory_order_acquire) != idle) {
    return false;
  }
  _entry = entry;
  return _startLocked(attributes);
}

bool thread_impl::_startLocked(const pthread_attr_t* attributes) {
  if (!_entry) {
    return false;
  }
  std::uint32_t expectedState = idle;
  if (!_state.compare_exchange_strong(expectedState, starting)) {
    return false;
  }
  const int error = ::pthread_create(&_thread, attributes, &thread_impl::_entryPoint, this);
  if (error != 0) {
    _state.store(idle, std::memory_order_release);
    throw exception("thread_impl::start - pthread_create failed: " + error::strerror(error));
  }
  const std::uint32_t requested = _startsRequested.fetch_add(1, std::memory_order_relaxed) + 1;
  _waitOnStartWord([this, requested] { return _startsReached.load(std::memory_order_acquire) == requested; },
                   kStartWaitNanoseconds);
  return true;
}

template <typename Done>
void thread_impl::_waitOnStartWord(Done done, long timeoutNanoseconds) noexcept {
  std::uint32_t expected = _startWord.load(std::memory_order_acquire) | 1U;
  while (!done()) {
    _startWord.fetch_or(1U);
    if (_startWord.load(std::memory_order_acquire) == expected) {
      const timespec timeout{0, timeoutNanoseconds};
      system::futex::kernel_futex::wait(&_startWord, expected, &timeout);
    }
    expected = _startWord.load(std::memory_order_acquire) | 1U;
  }
}

void thread_impl::_waitWhileStarting() noexcept {
  _waitOnStartWord([this] { return _state.load(std::memory_order_acquire) != starting; }, kStartingWaitNanoseconds);
}

void* thread_impl::_entryPoint(void* argument) {
  auto* self = static_cast<thread_impl*>(argument);
  try {
    self->_run();
  } catch (...) {
    logUnexpectedException();
  }
  system::thread::thread_terminate();
  // The stack lives in this object, which the owner may free once the thread is joined or, when detached,
  // at any time: leave nothing pointing into it.
  self->_restoreAlternativeSignalStack();
  return nullptr;
}

void thread_impl::_run() {
  std::uint32_t expectedState = starting;
  if (!_state.compare_exchange_strong(expectedState, running)) {
    return;
  }
  _installAlternativeSignalStack();
  _self.store(::pthread_self(), std::memory_order_release);
  _tid.store(system::threadId(), std::memory_order_release);
  _startsReached.fetch_add(1, std::memory_order_release);
  system::futex::bumpAndWakeAll(_startWord);
  _entry();
}

void thread_impl::_installAlternativeSignalStack() noexcept {
  stack_t stack{};
  stack.ss_sp = _signalStack;
  stack.ss_size = sizeof _signalStack;
  stack.ss_flags = 0;
  if (::sigaltstack(&stack, &_replacedSignalStack) != 0) {
    _replacedSignalStack.ss_flags = SS_DISABLE;
  }
}

void thread_impl::_restoreAlternativeSignalStack() noexcept {
  stack_t current{};
  if (::sigaltstack(nullptr, &current) != 0 || current.ss_sp != _signalStack) {
    return;
  }
  if ((_replacedSignalStack.ss_flags & SS_DISABLE) != 0) {
    stack_t disabled{};
    disabled.ss_flags = SS_DISABLE;
    ::sigaltstack(&disabled, nullptr);
  } else {
    ::sigaltstack(&_replacedSignalStack, nullptr);
  }
}

void thread_impl::detach() {
  const std::uint32_t state = _state.load(std::memory_order_acquire);
  if (state == idle) {
    return;
  }
  if (state == starting) {
    _waitWhileStarting();
  }
  const std::lock_guard guard(_mutex);
  std::uint32_t notDetached = 0;
  if (_state.load(std::memory_order_acquire) == running && _detached.compare_exchange_strong(notDetached, 1)) {
    ::pthread_detach(_thread);
  }
}

void thread_impl::join() {
  const std::uint32_t state = _state.load(std::memory_order_acquire);
  if (state == idle || _detached.load(std::memory_order_acquire) != 0) {
    return;
  }
  if (state == starting) {
    _waitWhileStarting();
    if (_state.load(std::memory_order_acquire) == idle) {
      return;
    }
  }
  for (;;) {
    {
      const std::lock_guard guard(_mutex);
      if (_detached.load(std::memory_order_acquire) != 0) {
        return;
      }
      std::uint32_t expectedState = running;
      if (_state.compare_exchange_strong(expectedState, joining)) {
        const int error = ::pthread_join(_thread, nullptr);
        if (error != 0) {
          zarn_logger::log(errors::E300005(error::strerror(error)));
        }
        _state.store(idle, std::memory_order_release);
        return;
      }
    }
    if (_state.load(std::memory_order_acquire) == idle) {
      return;
    }
  }
}

namespace {

thread_impl* makeImpl(const thread::entry_type& entry) {
  void* storage = memory::aligned::allocate<alignof(thread_impl)>(sizeof(thread_impl));
  try {
    return ::new (storage) thread_impl(entry);
  } catch (...) {
    memory::aligned::deallocate(storage);
    throw;
  }
}

}  // namespace

thread::thread() : thread(entry_type()) {}

thread::thread(const entry_type& entry) : _pCount(new std::atomic<std::uint32_t>(1)) {
  try {
    _pImpl = makeImpl(entry);
  } catch (...) {
    delete _pCount;
    throw;
  }
}

thread::thread(const thread& other) noexcept : _pCount(other._pCount), _pImpl(other._pImpl) {
  _pCount->fetch_add(1, std::memory_order_relaxed);
}

thread& thread::operator=(const thread& other) noexcept {
  other._pCount->fetch_add(1, std::memory_order_relaxed);
  _release();
  _pCount = other._pCount;
  _pImpl = other._pImpl;
  return *this;
}

thread::~thread() { _release(); }

void thread::_release() noexcept {
  if (_pCount->fetch_sub(1, std::memory_order_acq_rel) != 1) {
    return;
  }
  delete _pCount;
  _pImpl->~thread_impl();
  memory::aligned::deallocate(_pImpl);
}

bool thread::start() { return _pImpl->start(nullptr); }

bool thread::start(const pthread_attr_t& attributes) { return _pImpl->start(&attributes); }

bool thread::start(const entry_type& entry, std::uint64_t stackSize) {
  if (stackSize == 0) {
    stackSize = system::thread::defaultStackSize();
  }
  if (stackSize == 0) {
    return _pImpl->start(entry, nullptr);
  }
  const stack_size_attributes attributes(std::max(stackSize, kMinimumStackSize));
  return _pImpl->start(entry, &attributes.get());
}

bool thread::start(const entry_type& entry, const pthread_attr_t& attributes) {
  return _pImpl->start(entry, &attributes);
}

void thread::join() { _pImpl->join(); }

void thread::detach() { _pImpl->detach(); }

std::uint64_t thread::getstacksize() {
  pthread_attr_t attributes;
  ::pthread_attr_init(&attributes);
  std::size_t bytes = 0;
  ::pthread_attr_getstacksize(&attributes, &bytes);
  ::pthread_attr_destroy(&attributes);
  return bytes;
}

void logUnexpectedException() {
  try {
    throw;
  } catch (abi::__forced_unwind&) {
    throw;
  } catch (const exception& e) {
    zarn_logger::log(errors::E300004(e.why()));
  } catch (const std::exception& e) {
    zarn_logger::log(errors::E300004(e.what()));
  } catch (...) {
    zarn_logger::log(errors::E300004("unknown"));
  }
}

namespace util_detail {

std::int64_t timeOfDayInSeconds() noexcept {
  timeval now{};
  ::gettimeofday(&now, nullptr);
  return now.tv_sec;
}

}  // namespace util_detail

}  // namespace bex
