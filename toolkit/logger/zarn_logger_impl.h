#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#include "toolkit/errors/error_id.h"
#include "toolkit/errors/error_set.h"
#include "toolkit/logger/fast_log_message.h"
#include "toolkit/logger/log_filter_head.h"
#include "toolkit/logger/log_level.h"
#include "toolkit/logger/log_stream_buffer.h"
#include "toolkit/logger/logger_busy_mark.h"
#include "toolkit/logger/targets/log_target.h"
#include "toolkit/logger/targets/logging_info.h"
#include "toolkit/logger/targets/target_settings.h"
#include "toolkit/logger/zarn_logger_tsd_data.h"
#include "toolkit/sync/posix_semaphore.h"
#include "toolkit/util/adaptive_mutex.h"
#include "toolkit/util/base/worklist.h"
#include "toolkit/util/thread.h"
#include "toolkit/util/zarn_string.h"

namespace bex::_zarn_logger_detail {

// Starts the logging thread on `entry`; true when it was started. Throws what
// bex::thread::start throws. Replaceable so that tests can refuse a thread.
using logging_thread_starter = bool (*)(thread& loggingThread, const std::function<void()>& entry);

// The logger itself: its filter, its queue, its targets and the logging
// thread that writes to them. One object per process, reached through
// bex::zarn_logger, which documents the operations.
//
// Threads that log only read the filter and push records into the queue.
// The logging thread pops them, builds each line and hands it to every
// target. A "pass" drains the queue and flushes the targets; passes run one
// at a time, under `_passLock`, on the logging thread or, while none runs,
// on a thread that must see its records written (a flush, a fatal error,
// terminate). Targets are therefore never called by two threads at once.
class alignas(128) _zarn_logger_impl {
 public:
  // `generation` tells this object's per-thread data from that of a logger
  // destroyed before.
  explicit _zarn_logger_impl(std::uint64_t generation);
  ~_zarn_logger_impl();
  _zarn_logger_impl(const _zarn_logger_impl&) = delete;
  _zarn_logger_impl& operator=(const _zarn_logger_impl&) = delete;

  // The filter, lock-free. Its head, which this object owns while it
  // exists, is g_filterHead.
  bool willLog(const error_id& id) const;
  bool isFatalError(const error_id& id) const;
  void setLevelMask(std::uint32_t mask) { g_filterHead.levelMask.store(mask, std::memory_order_relaxed); }
  void setFatalErrors(const error_set& ids);

  // Queueing, lock-free.
  void logWithMove(const error_id& id, log_stream_buffer&& text);
  // The calling thread's log id, creating its record in this logger.
  std::uint64_t threadLogId();
  // The calling thread's log id, handed out on first use; needs no logger.
  static std::uint64_t callingThreadLogId();

  // Targets: added on the start-up thread, before `start`.
  void addTarget(target_settings& settings);
  void addTargetFactory(const zarn::zarn_string& name, target_factory factory);
  void getLoggersInfo(worklist<file_logging_info>& files, worklist<console_logging_info>& consoles,
                      worklist<syslog_logging_info>& syslogs);

  // Life cycle of the logging thread.
  bool start();
  void shutdown();
  void terminate();

  // Waits until the records handed over before the call are written: until
  // a pass that began after the call has ended or, while no logging thread
  // runs, after a pass on the calling thread. `milliseconds` bounds the
  // wait (no_limit: none); waiting marks progress for the thread monitor.
  // False when the time ran out first, or at once on a busy thread.
  static constexpr std::uint64_t no_limit = ~std::uint64_t(0);
  bool flush(std::uint64_t milliseconds);
  // Has the logging thread rotate every target and waits for its next pass;
  // returns at once, asking nothing, while no logging thread runs.
  void rotate();

  static logging_thread_starter setLoggingThreadStarter(logging_thread_starter starter);

 private:
  // Holds `_passLock`, the thread marked busy inside the logger meanwhile:
  // a fatal error met there cannot wait for passes, which it holds up.
  class pass_guard {
   public:
    explicit pass_guard(adaptive_mutex& lock) : _lock(lock) { _lock.lock(); }
    // Takes over a lock already held.
    pass_guard(adaptive_mutex& lock, std::adopt_lock_t) : _lock(lock) {}
    ~pass_guard() { _lock.unlock(); }
    pass_guard(const pass_guard&) = delete;
    pass_guard& operator=(const pass_guard&) = delete;

   private:
    adaptive_mutex& _lock;
    const logger_busy_mark _busy;
  };

  // The calling thread's record, created (and 00-0027 logged) on first use.
  const zarn_logger_tsd_data& _callingThreadData();
  const zarn_logger_tsd_data& _createData();

  void _loggingThreadEntryPoint();
  // One pass: writes the records published when it begins, then flushes
  // the targets. The caller holds `_passLock`.
  void _processLogQueue(fast_log_message& scratch);
  // Pops records, up to the one numbered `published`, and hands their lines
  // to the targets.
  void _drainQueue(fast_log_message& scratch, std::uint64_t published);
  // A pass on the calling thread while no logging thread runs; the caller
  // holds `_passLock`. Without targets, the standard-error fallback writes.
  void _passOnCallingThread();
  void _rotateTargets();
  void _flushTargets();
  // The targets a pass writes to: those added, or the fallback when none are.
  template <class Visit>
  void _forEachTarget(Visit&& visit);
  // Takes `_passLock`, giving up when `deadline` passes first.
  bool _lockPassesUntil(std::chrono::steady_clock::time_point deadline);
  // Shuts the targets down and releases them; the caller holds `_passLock`.
  void _releaseTargets(bool shutDownFirst);
  void _makeFallbackTarget();
  // Publishes the set at `merged` with the identifiers of `added` merged in,
  // or, for `replace`, `added` alone.
  void _publishIdentifiers(std::atomic<const error_set*>& merged, const error_set& added, bool replace);

  // Producers touch these on every record: a line of their own.
  alignas(128) std::atomic<std::uint64_t> _pendingCount{0};
  log_queue _queue;

  // The union of the targets' FatalErrors, null while empty, like the
  // IncludeErrors of the filter head. Sets are replaced, never changed, so
  // that threads logging meanwhile read a whole set; those replaced stay in
  // `_retiredSets` until destruction.
  alignas(128) std::atomic<const error_set*> _fatalErrors{nullptr};
  // The target while exactly one is added, else null.
  std::atomic<logger*> _soleTarget{nullptr};

  // Pass accounting: a pass adds one to the first as it begins and to the
  // second as it ends.
  alignas(128) std::atomic<std::uint64_t> _passStartCount{0};
  std::atomic<std::uint64_t> _passCount{0};
  std::atomic<std::uint32_t> _stopped{1};
  std::atomic<bool> _rotateRequested{false};
  sync::posix_semaphore _wakeup;

  const std::uint64_t _generation;
  thread _loggingThread;
  adaptive_mutex _stateLock;
  adaptive_mutex _passLock;
  // Guards the target lists against `getLoggersInfo`.
  adaptive_mutex _targetListLock;

  adaptive_mutex _threadDataLock;
  worklist<zarn_logger_tsd_data*> _threadData;

  worklist<logger_pointer> _targets;
  worklist<logger*> _targetPointers;
  // The first target added, kept to the end: `willLog` may still be reading
  // it as the sole target when shutdown releases the lists.
  logger_pointer _firstTarget;
  // Standard error at level error, for records left when no target remains.
  logger_pointer _fallbackTarget;
  std::uint32_t _targetLevelMask = 0;
  worklist<const error_set*> _retiredSets;
  std::map<zarn::zarn_string, target_factory> _factories;

  // The logging thread's line under construction.
  log_stream_buffer _lineBuffer;
};

}  // namespace bex::_zarn_logger_detail
