#pragma once

#include <atomic>
#include <cstdint>

namespace bex::_zarn_logger_detail {

// The thread monitor lives above the toolkit, so it hands the logger the
// function that marks progress of the calling thread (advancing its activity
// counter when the thread is monitored). Until it does, marking progress
// does nothing.
using progress_function = void (*)() noexcept;

extern std::atomic<progress_function> g_progressFunction;

inline void markProgress() noexcept {
  if (const progress_function mark = g_progressFunction.load(std::memory_order_relaxed)) mark();
}

// Likewise the pair that registers the calling thread with the monitor under
// a name and a check time-out in seconds, returning the record the monitor
// keeps for it, and that deregisters that record.
using register_thread_function = void* (*)(const char* name, std::uint64_t timeoutSeconds);
using deregister_thread_function = void (*)(void* record);

struct thread_registration_functions {
  register_thread_function registerThread;
  deregister_thread_function deregisterThread;
};

// Null until the monitor sets it; the pointee lives for the whole process.
extern std::atomic<const thread_registration_functions*> g_registrationFunctions;

// Registers the calling thread for its scope, when the monitor has set its
// functions; otherwise does nothing. Kept on the registering thread.
class monitor_registration {
 public:
  monitor_registration(const char* name, std::uint64_t timeoutSeconds) noexcept
      : _functions(g_registrationFunctions.load(std::memory_order_acquire)),
        _record(_functions != nullptr ? _functions->registerThread(name, timeoutSeconds) : nullptr) {}
  ~monitor_registration() {
    if (_functions != nullptr) _functions->deregisterThread(_record);
  }
  monitor_registration(const monitor_registration&) = delete;
  monitor_registration& operator=(const monitor_registration&) = delete;

 private:
  const thread_registration_functions* _functions;
  void* _record;
};

}  // namespace bex::_zarn_logger_detail
