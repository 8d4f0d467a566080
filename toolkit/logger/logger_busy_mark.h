#pragma once

namespace bex::_zarn_logger_detail {

// Marks the calling thread, for its scope, as working inside the logger:
// queueing a record, holding the lock of the passes, or being the logging
// thread. Such a thread must never wait for the logger, which may be waiting
// for it; a fatal error met there is written straight to standard error.
class logger_busy_mark {
 public:
  logger_busy_mark() noexcept : _saved(t_busy) { t_busy = true; }
  ~logger_busy_mark() { t_busy = _saved; }
  logger_busy_mark(const logger_busy_mark&) = delete;
  logger_busy_mark& operator=(const logger_busy_mark&) = delete;

  static bool isBusy() noexcept { return t_busy; }

 private:
  static constinit inline thread_local bool t_busy = false;
  bool _saved;
};

}  // namespace bex::_zarn_logger_detail
