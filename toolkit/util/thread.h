#pragma once

#include <pthread.h>
#include <signal.h>
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "toolkit/util/adaptive_mutex.h"

namespace bex {

// The state of one POSIX thread shared by every `bex::thread` handle that refers to it: the thread, its
// entry and the alternative signal stack it runs its signal handlers on. Only `bex::thread` makes and
// uses it; `_installAlternativeSignalStack` is public for the thread's own entry point.
class alignas(128) thread_impl {
 public:
  using entry_type = std::function<void()>;

  // Room for a crash handler that writes a dump from the signal stack: the kernel's frame for the widest
  // vector registers alone takes several kilobytes, and an overflow here has no guard page.
  static constexpr std::size_t kSignalStackSize = 65536;

  enum state : std::uint32_t { idle = 1, starting = 2, running = 4, joining = 8 };

  explicit thread_impl(entry_type entry);
  ~thread_impl() = default;
  thread_impl(const thread_impl&) = delete;
  thread_impl& operator=(const thread_impl&) = delete;

  // A null `attributes` starts with the system's defaults. True when this call started the thread.
  bool start(const pthread_attr_t* attributes);
  // As `start`, making a copy of `entry` the stored entry first, but only while the thread is idle.
  bool start(const entry_type& entry, const pthread_attr_t* attributes);
  void join();
  void detach();

  pthread_t self() const noexcept { return _self.load(std::memory_order_acquire); }
  pid_t tid() const noexcept { return _tid.load(std::memory_order_acquire); }
  bool isRunning() const noexcept { return _state.load(std::memory_order_acquire) == running; }

  // Makes this object's signal stack the calling thread's alternative signal stack, keeping the one it
  // replaces so that `_restoreAlternativeSignalStack` can put it back before the thread ends.
  void _installAlternativeSignalStack() noexcept;
  void _restoreAlternativeSignalStack() noexcept;

 private:
  static void* _entryPoint(void* self);
  void _run();
  bool _startLocked(const pthread_attr_t* attributes);
  // Waits on the start word until `done` holds, `timeoutNanoseconds` per futex wait.
  template <typename Done>
  void _waitOnStartWord(Done done, long timeoutNanoseconds) noexcept;
  void _waitWhileStarting() noexcept;

  adaptive_mutex _mutex;
  std::atomic<std::uint32_t> _state{idle};
  std::atomic<std::uint32_t> _startsRequested{0};
  std::atomic<std::uint32_t> _startsReached{0};
  std::atomic<std::uint32_t> _detached{0};
  pthread_t _thread{};
  std::atomic<pthread_t> _self{0};
  entry_type _entry;
  std::atomic<pid_t> _tid{0};
  // Futex event count: bit 0 set while a thread waits on it; every start of the thread adds 2.
  std::atomic<std::uint32_t> _startWord{0};
  stack_t _replacedSignalStack{};
  alignas(16) char _signalStack[kSignalStackSize];
};

// The toolkit's thread: a cheap, copyable handle to a shared `thread_impl`. Components keep one as a
// member, start it with an entry and a stack size, and join it when they shut down.
//
// `start` returns only once the new thread is running its entry (so `tid` and `self` are set); every
// thread has an alternative signal stack of its own; an exception escaping the entry is logged (30-0004)
// and ends only that thread; the process-wide thread-terminate function runs as every thread ends. After
// a join the handle may be started again.
//
// Any thread may start, join, detach or query a handle, and copies may cross threads. The owner must join
// the thread (or have detached it and seen it end) before the last handle goes: that frees the entry and
// the signal stack the thread runs on.
class thread {
 public:
  using entry_type = thread_impl::entry_type;

  // Stacks asked for are raised to at least this many bytes.
  static constexpr std::uint64_t kMinimumStackSize = 16384;

  thread();
  explicit thread(const entry_type& entry);
  thread(const thread& other) noexcept;
  thread& operator=(const thread& other) noexcept;
  ~thread();

  // Each returns true when this call started the thread; false, changing nothing, when there is no entry
  // or the thread is not idle (then a given entry is not stored). Throws bex::exception when
  // pthread_create fails, leaving the thread idle.
  //
  // With the stored entry and the system's default attributes.
  bool start();
  // With the stored entry and the given attributes.
  bool start(const pthread_attr_t& attributes);
  // A stack of `stackSize` bytes, raised to kMinimumStackSize; 0 takes
  // bex::system::thread::defaultStackSize(), and when that is 0 too, the system's default.
  bool start(const entry_type& entry, std::uint64_t stackSize);
  bool start(const entry_type& entry, const pthread_attr_t& attributes);

  // Waits until the thread has ended; returns at once when it was never started, has been joined or was
  // detached. A failed pthread_join is logged (30-0005) and leaves the thread idle all the same.
  void join();
  // Detaches a running thread; it stays "running" for ever.
  void detach();

  // The thread's pthread_self() and kernel thread id; 0 before it first reached its entry.
  pthread_t self() const noexcept { return _pImpl->self(); }
  pid_t tid() const noexcept { return _pImpl->tid(); }
  // True from the moment the thread reaches its entry until it is joined (also after the entry returned).
  bool isRunning() const noexcept { return _pImpl->isRunning(); }

  // The stack size a freshly initialised pthread attribute object carries: what new threads get by default.
  static std::uint64_t getstacksize();

 private:
  void _release() noexcept;

  std::atomic<std::uint32_t>* _pCount;
  thread_impl* _pImpl;
};

// Logs the exception being handled as 30-0004: a bex::exception with its text, another standard exception
// with its what() text, anything else as "unknown". Call it only inside a catch handler; it rethrows the
// unwinding of a cancelled thread, which must not be stopped.
void logUnexpectedException();

namespace util_detail {

// The seconds field of gettimeofday.
std::int64_t timeOfDayInSeconds() noexcept;

}  // namespace util_detail

}  // namespace bex
