#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <mutex>

#include "toolkit/logger/log_line.h"
#include "toolkit/logger/log_progress.h"
#include "toolkit/logger/zarn_logger_impl.h"
#include "toolkit/memory/log_stream_allocator.h"
#include "toolkit/util/sleep.h"

namespace bex::_zarn_logger_detail {

namespace {

using clock = std::chrono::steady_clock;

constexpr std::uint64_t idle_wait_nanoseconds = 100'000'000;
constexpr std::uint64_t poll_nanoseconds = 1'000'000;
constexpr std::size_t scratch_text_bytes = 1024;
constexpr std::uint64_t monitor_check_seconds = 5;

bool startThread(thread& loggingThread, const std::function<void()>& entry) { return loggingThread.start(entry, 0); }

constinit std::atomic<logging_thread_starter> g_threadStarter{&startThread};

// The moment `milliseconds` from now; "no limit" stays far in the future.
clock::time_point deadlineAfter(std::uint64_t milliseconds) {
  const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(clock::time_point::max() - clock::now());
  if (milliseconds >= std::uint64_t(limit.count())) return clock::time_point::max();
  return clock::now() + std::chrono::milliseconds(milliseconds);
}

// One step of a wait: marks progress, then sleeps a millisecond.
void pollStep() {
  markProgress();
  nanosleep(poll_nanoseconds);
}

}  // namespace

logging_thread_starter _zarn_logger_impl::setLoggingThreadStarter(logging_thread_starter starter) {
  return g_threadStarter.exchange(starter != nullptr ? starter : &startThread);
}

bool _zarn_logger_impl::start() {
  std::lock_guard guard(_stateLock);
  if (_stopped.load() == 0) return true;
  std::atomic<std::uint32_t>& levelMask = g_filterHead.levelMask;
  const std::uint32_t openMask = levelMask.load(std::memory_order_relaxed);
  levelMask.store(_targetLevelMask, std::memory_order_relaxed);
  const std::uint64_t passesBefore = _passStartCount.load();
  _stopped.store(0);
  bool started = false;
  zarn::zarn_string failure("the thread is already in use");
  try {
    started = g_threadStarter.load()(_loggingThread, [this] { _loggingThreadEntryPoint(); });
  } catch (const std::exception& error) {
    failure = error.what();
  }
  if (!started) {
    std::fprintf(stderr, "Error: the logging thread could not be started: %s\n", failure.c_str());
    _stopped.store(1);
    levelMask.store(openMask, std::memory_order_relaxed);
    return false;
  }
  // The thread begins with a pass, so what was queued before is written
  // when it ends.
  _wakeup.post();
  while (_passCount.load() <= passesBefore) pollStep();
  return true;
}

void _zarn_logger_impl::shutdown() {
  std::lock_guard guard(_stateLock);
  if (_stopped.load() != 0) return;
  _stopped.store(1);
  _wakeup.post();
  _loggingThread.join();
  const pass_guard passes(_passLock);
  _releaseTargets(true);
}

void _zarn_logger_impl::terminate() {
  shutdown();
  {
    const pass_guard passes(_passLock);
    if (!_queue.empty()) {
      _releaseTargets(false);
      _passOnCallingThread();
    }
  }
  _lineBuffer.release();
}

bool _zarn_logger_impl::flush(std::uint64_t milliseconds) {
  if (logger_busy_mark::isBusy()) return false;
  const clock::time_point deadline = deadlineAfter(milliseconds);
  // Read by a read-modify-write, which a pass's own one follows or precedes:
  // a pass that has not begun by then acquires it, and with it every record
  // handed over before this call.
  const std::uint64_t passesBefore = _passStartCount.fetch_add(0, std::memory_order_acq_rel);
  _wakeup.post();
  for (;;) {
    if (_passCount.load() > passesBefore) return true;
    if (_stopped.load() != 0) {
      if (!_lockPassesUntil(deadline)) return false;
      const pass_guard passes(_passLock, std::adopt_lock);
      // A logging thread started meanwhile writes in its own passes.
      if (_stopped.load() != 0) {
        _passOnCallingThread();
        return true;
      }
    }
    if (clock::now() >= deadline) return false;
    pollStep();
  }
}

void _zarn_logger_impl::rotate() {
  if (_stopped.load() != 0) return;
  const std::uint64_t passesBefore = _passStartCount.load();
  _rotateRequested.store(true);
  _wakeup.post();
  while (_passCount.load() <= passesBefore && _stopped.load() == 0) pollStep();
}

bool _zarn_logger_impl::_lockPassesUntil(clock::time_point deadline) {
  while (!_passLock.try_lock()) {
    if (clock::now() >= deadline) return false;
    pollStep();
  }
  return true;
}

void _zarn_logger_impl::_loggingThreadEntryPoint() {
  const logger_busy_mark busy;
  const monitor_registration registration("logger thread", monitor_check_seconds);
  ::pthread_setname_np(::pthread_self(), "ZARN:LOG");
  fast_log_message scratch;
  scratch._text.reserve(scratch_text_bytes);
  do {
    try {
      markProgress();
      {
        const pass_guard passes(_passLock);
        _processLogQueue(scratch);
      }
      // Records left behind by a pass are taken at once.
      if (_queue.empty()) _wakeup.nanoWait(idle_wait_nanoseconds);
      if (_rotateRequested.exchange(false)) {
        const pass_guard passes(_passLock);
        _rotateTargets();
      }
    } catch (...) {
      // A cycle that fails loses what it was doing; the next one goes on.
    }
  } while (_stopped.load() == 0);
  {
    const pass_guard passes(_passLock);
    _processLogQueue(scratch);
  }
  scratch._text.release();
  // Blocks this thread carved (lines, records it logged) are still out; the
  // allocator goes once they are back.
  log_stream_allocator::threadTerminate();
}

void _zarn_logger_impl::_processLogQueue(fast_log_message& scratch) {
  // Acquires what a flush that saw the count before this pass published
  // (see flush): this pass takes that flush's records.
  _passStartCount.fetch_add(1, std::memory_order_acq_rel);
  // What is published by now, and no more: threads that log faster than
  // the targets write must not keep a pass, and those waiting for it, going
  // for ever.
  const std::uint64_t published = _queue.publishedCount();
  if (_queue.popTicket() < published) {
    _drainQueue(scratch, published);
    _flushTargets();
  }
  _passCount.fetch_add(1);
}

void _zarn_logger_impl::_drainQueue(fast_log_message& scratch, std::uint64_t published) {
  while (_queue.popTicket() < published && _queue.try_pop(scratch)) {
    buildLogLine(_lineBuffer, scratch._time, scratch._pThreadData->header(scratch._id.level), scratch._id,
                 scratch._text.data(), scratch._text.length());
    scratch._text.release();
    const char* line = reinterpret_cast<const char*>(_lineBuffer.data());
    const std::size_t length = _lineBuffer.length();
    _forEachTarget([&](logger& target) { target.log(scratch._id, line, length); });
  }
}

void _zarn_logger_impl::_flushTargets() {
  _forEachTarget([](logger& target) { target.flush(); });
}

void _zarn_logger_impl::_rotateTargets() {
  _forEachTarget([](logger& target) { target.rotate(); });
}

template <class Visit>
void _zarn_logger_impl::_forEachTarget(Visit&& visit) {
  const auto call = [&visit](logger& target) {
    markProgress();
    try {
      visit(target);
    } catch (...) {
      // A failing target loses this call only; the others still get it.
    }
  };
  if (_targetPointers.empty()) {
    if (_fallbackTarget) call(*_fallbackTarget);
    return;
  }
  for (logger* target : _targetPointers) call(*target);
}

void _zarn_logger_impl::_passOnCallingThread() {
  if (_targetPointers.empty() && !_queue.empty()) _makeFallbackTarget();
  fast_log_message scratch;
  scratch._text.reserve(scratch_text_bytes);
  _processLogQueue(scratch);
}

}  // namespace bex::_zarn_logger_detail
