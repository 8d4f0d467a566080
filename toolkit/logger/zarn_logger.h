#pragma once

#include <cstdint>
#include <utility>

#include "toolkit/errors/error_id.h"
#include "toolkit/errors/error_set.h"
#include "toolkit/logger/fatal_exit.h"
#include "toolkit/logger/log_filter_head.h"
#include "toolkit/logger/log_level.h"
#include "toolkit/logger/log_progress.h"
#include "toolkit/logger/log_secrets.h"
#include "toolkit/logger/log_sink.h"
#include "toolkit/logger/log_stream.h"
#include "toolkit/logger/log_stream_buffer.h"
#include "toolkit/logger/targets/log_target.h"
#include "toolkit/logger/targets/logging_info.h"
#include "toolkit/logger/targets/target_settings.h"
#include "toolkit/util/base/worklist.h"

namespace zarn {
class zarn_string;
}

namespace bex {

// The process-wide logger through which every component writes its messages.
//
// A call site binds a catalogue entry to its values and passes the stream to
// `log`: the logger first asks `willLog`, so a message nobody wants costs a
// mask test and is never formatted; an accepted message is imbued into a
// record buffer on the calling thread (the secrets some messages carry
// masked, see log_secrets.h) and moved into a lock-free queue. One
// logging thread ("ZARN:LOG") turns each record into a log line and hands it
// to every target; a logging call never waits for output.
//
// Life cycle: `init` creates the logger (every level passes until `start`),
// the engine adds the configured targets on its start-up thread, `start`
// starts the logging thread (from then on only levels some target writes
// pass), `shutdown` stops it and closes the targets, and `terminate` writes
// what is left to standard error (levels error and above) and destroys the
// logger. Before `init` and after `terminate` logging does nothing. Any thread
// may log at any time.
class zarn_logger {
 public:
  // The abstract log target, and the function that builds one from its
  // settings (registered under its "Protocol" name).
  using logger = _zarn_logger_detail::logger;
  using target_factory = _zarn_logger_detail::target_factory;

  // Creates the logger unless it exists.
  static void init();
  // Starts the logging thread and returns once what was queued before has
  // been written; true also when it already runs. False, after a message on
  // standard error, when the thread could not be created: records then stay
  // queued until a flush or terminate writes them.
  static bool start();
  // Stops the logging thread after a last pass, then shuts every target
  // down and releases it. Records logged afterwards stay queued. A second
  // call does nothing.
  static void shutdown();
  // Shuts down if that was not done, writes what is still queued to standard
  // error (levels error and above) and destroys the logger, then the memory
  // of log records (bex::log_stream_allocator), which init created first.
  static void terminate();
  // A step of an ending thread's termination: sets the thread's record
  // memory aside, to be freed by `reap` once its records are written.
  static void threadTerminate();
  // Frees the record memory of ended threads whose records have all been
  // written. The reaper thread calls it every few seconds.
  static void reap();

  // Builds a target through the factory registered for its "Protocol",
  // initialises it and adds it; its levels, IncludeErrors and FatalErrors
  // join the logger's. No "Protocol", or one without a factory, adds
  // nothing; a target whose set-up fails is named on standard error and
  // dropped. What a factory throws passes to the caller. Call it on the
  // start-up thread, before `start`.
  static void addTarget(target_settings& settings);
  // Registers a factory under `name` unless one is registered there already.
  static void addTargetFactory(const zarn::zarn_string& name, const target_factory& factory);
  // Appends one information record per target, in order of addition, to
  // the list of its kind. Any thread may ask.
  static void getLoggersInfo(worklist<file_logging_info>& files, worklist<console_logging_info>& consoles,
                             worklist<syslog_logging_info>& syslogs);

  // True when a logger exists and `level` passes its level mask.
  static bool willLog(log_level level) {
    return (level & _zarn_logger_detail::g_filterHead.levelMask.load(std::memory_order_relaxed)) != 0;
  }
  // The message filter, asked before anything is formatted: the
  // identifier's level passes the level mask or the identifier is in some
  // target's IncludeErrors; with exactly one target, that target's whole
  // filter (its ExcludeErrors too) must also pass.
  static bool willLog(const error_id& id);
  // True when some target declared the identifier (category and number)
  // fatal.
  static bool isFatalError(const error_id& id);

  // Hands a finished record over; its memory moves with it and `text` is
  // left empty. Does nothing, leaving `text` with the caller, when there is
  // no logger. No filter is applied here.
  static void log_with_move(const error_id& id, log_stream_buffer&& text);
  // Copies `text` (no line feed added) into a record and hands it over.
  static void log(const error_id& id, const zarn::zarn_string& text);

  // Logs one message bound to its values (an error stream): its text and a
  // line feed. When the identifier is declared fatal, message 00-0041
  // follows with "error logged is declared fatal" and the process ends as
  // `abort` does.
  template <class Stream>
  static void log(const Stream& message);
  // The same with "\nBACKTRACE:\n" and the calling thread's stack in place of
  // the line feed; waits up to 5 seconds for the record to be written.
  template <class Stream>
  static void logWithBacktrace(const Stream& message);
  // Logs the message whatever the filter says, waits (10 seconds at most)
  // until it is written and ends the process as ZARN_ABORT tells: unset,
  // exit status 255 without exit handlers; a leading part of "backtrace",
  // the same with a backtrace in the record; anything else, the abort
  // signal. The record reaches standard error even when no logger exists
  // and when no logging thread runs.
  template <class Stream>
  [[noreturn]] static void abort(const Stream& message);
  // As `abort`, always with a backtrace.
  template <class Stream>
  [[noreturn]] static void abortWithBacktrace(const Stream& message);

  // Waits until every record handed over before the call has been written:
  // without limit, or for at most `milliseconds`. While no logging thread
  // runs, the calling thread writes them itself: to the targets, or, when
  // there are none, to standard error (levels error and above). Waiting
  // marks progress for the thread monitor every millisecond. Called from
  // inside the logger (a target that logs), returns at once.
  static void flush();
  static void flush(unsigned long milliseconds);
  // Has the logging thread start a new file in every target that has files,
  // and waits for its next pass. Does nothing while no logging thread runs.
  static void rotate();

  // Appends the calling thread's stack, innermost frame first, one frame a
  // line, function names demangled where the symbols allow.
  static void imbueBackTrace(log_stream& stream);

  // The calling thread's log id: 1, 2, 3, ... in the order in which threads
  // first log or ask; the same value on every call from one thread.
  static std::uint64_t threadLogId();

  // The process's shutdown request mark: `initiateShutdown` sets it and
  // returns whether it was set before.
  static bool initiateShutdown();
  static bool isShutdownInitiated();

  // Set by the thread monitor's init: marks progress of the calling thread.
  static void setProgressFunction(_zarn_logger_detail::progress_function mark);
  // Set by the thread monitor's init: registers the logging thread when it
  // starts and deregisters it when it ends. `functions` must outlive the
  // process's logging threads.
  static void setThreadRegistrationFunctions(const _zarn_logger_detail::thread_registration_functions* functions);

  // For tests and tools that log without targets: replaces the level mask
  // that the filter tests (all levels until `start`, then the targets'),
  // creating the logger if there is none.
  static void setLevelMask(std::uint32_t mask);
  // Lets `level` and every level above it pass; ll_none lets nothing pass.
  static void setMinimumLevel(log_level level);
  // Replaces the identifiers declared fatal (the targets' FatalErrors).
  static void setFatalErrors(const error_set& ids);

  // Installs a sink that receives every record synchronously, on the thread
  // that logs it, in place of the queue and the targets (null restores
  // them); returns the sink installed before.
  static log_sink* setTestSink(log_sink* sink);

 private:
  // `log` past the inline test of the filter head: the full filter, the
  // record, the fatal test.
  template <class Stream>
  static void _logPassingHead(const Stream& message);
  template <class Stream>
  static log_stream_buffer _record(const Stream& message, bool withBacktrace);
  template <class Stream>
  [[noreturn]] static void _end(const Stream& message, _zarn_logger_detail::abort_mode mode, bool withBacktrace);
  // Hands a fatal record over; writes it straight to standard error when
  // there is no logger or the calling thread is busy inside the logger.
  static void _writeFatalRecord(const error_id& id, log_stream_buffer&& text);
  // Waits, bounded, until the fatal record is written.
  static void _flushBeforeExit();
  // The fatal path of a message whose identifier is declared fatal.
  [[noreturn]] static void _abortDeclaredFatal();
};

template <class Stream>
log_stream_buffer zarn_logger::_record(const Stream& message, bool withBacktrace) {
  log_stream stream(withBacktrace ? 4096 : 1024);
  message.imbue(stream);
  if (log_secrets::carriesSecrets(message.id())) log_secrets::maskSecrets(message.id(), stream.buffer());
  if (withBacktrace) {
    stream.append("\nBACKTRACE:\n", 12);
    imbueBackTrace(stream);
  } else {
    stream.append("\n", 1);
  }
  return std::move(stream.buffer());
}

template <class Stream>
inline void zarn_logger::log(const Stream& message) {
  if (_zarn_logger_detail::g_filterHead.mayPass(message.id().level)) _logPassingHead(message);
}

template <class Stream>
void zarn_logger::_logPassingHead(const Stream& message) {
  if (!willLog(message.id())) return;
  log_with_move(message.id(), _record(message, false));
  if (isFatalError(message.id())) _abortDeclaredFatal();
}

template <class Stream>
void zarn_logger::logWithBacktrace(const Stream& message) {
  if (!willLog(message.id())) return;
  log_with_move(message.id(), _record(message, true));
  flush(5000);
  if (isFatalError(message.id())) _abortDeclaredFatal();
}

template <class Stream>
void zarn_logger::abort(const Stream& message) {
  const _zarn_logger_detail::abort_mode mode = _zarn_logger_detail::abortMode();
  _end(message, mode, mode == _zarn_logger_detail::abort_mode::exit_with_backtrace);
}

template <class Stream>
void zarn_logger::abortWithBacktrace(const Stream& message) {
  _end(message, _zarn_logger_detail::abortMode(), true);
}

template <class Stream>
void zarn_logger::_end(const Stream& message, _zarn_logger_detail::abort_mode mode, bool withBacktrace) {
  if (!_zarn_logger_detail::enterFatalPath()) {
    _zarn_logger_detail::abortWithoutRecord("a fatal error occurred while a fatal error was being logged");
  }
  _writeFatalRecord(message.id(), _record(message, withBacktrace));
  _flushBeforeExit();
  _zarn_logger_detail::endProcess(mode);
}

}  // namespace bex
