#pragma once

#include <cstdint>
#include <utility>

#include "toolkit/errors/error_id.h"
#include "toolkit/errors/error_set.h"
#include "toolkit/logger/fatal_exit.h"
#include "toolkit/logger/log_level.h"
#include "toolkit/logger/log_sink.h"
#include "toolkit/logger/log_stream.h"
#include "toolkit/logger/log_stream_buffer.h"

namespace zarn {
class zarn_string;
}

namespace bex {

// The process-wide logger through which every component writes its messages.
//
// A call site binds a catalogue entry to its values and passes the stream to
// `log`: the logger first asks `willLog`, so a message nobody wants costs one
// mask test and is never formatted; an accepted message is imbued into a
// record buffer and handed over with `log_with_move`. Until `init` and after
// `terminate` there is no logger, and logging does nothing.
//
// For now the logger writes each record synchronously, as one log line on
// standard error, or to the test sink when one is installed. Any thread may
// log at any time; the calls never throw.
class zarn_logger {
public:
    // Creates the logger unless it exists. Every level passes until the level
    // mask is set.
    static void init();
    // Destroys the logger; logging does nothing afterwards.
    static void terminate();

    // True when a logger exists and `level` is in the level mask.
    static bool willLog(log_level level);
    // True when a logger exists and the identifier's level is in the level
    // mask. Callers test it before formatting anything.
    static bool willLog(const error_id& id);
    // True when the identifier (category and number) is declared fatal.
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
    // Logs the message whatever the filter says and ends the process as
    // ZARN_ABORT tells: unset, exit status 255 without exit handlers; a
    // leading part of "backtrace", the same with a backtrace in the record;
    // anything else, the abort signal. The record reaches standard error even
    // when no logger exists.
    template <class Stream>
    [[noreturn]] static void abort(const Stream& message);
    // As `abort`, always with a backtrace.
    template <class Stream>
    [[noreturn]] static void abortWithBacktrace(const Stream& message);

    // Waits until every record handed over so far is written; at most
    // `milliseconds` for the second form. Records are written synchronously
    // for now, so both return at once.
    static void flush();
    static void flush(unsigned long milliseconds);

    // Appends the calling thread's stack, innermost frame first, one frame a
    // line, function names demangled where the symbols allow.
    static void imbueBackTrace(log_stream& stream);

    // The calling thread's log id: 1, 2, 3, ... in the order in which threads
    // first ask; the same value on every call from one thread.
    static std::uint64_t threadLogId();

    // Settings that the log targets' configuration will provide. Call them
    // before other threads log.
    //
    // The levels that pass the filter, as a mask of log_level bits.
    static void setLevelMask(std::uint32_t mask);
    // Lets `level` and every level above it pass the filter; ll_none lets
    // nothing pass.
    static void setMinimumLevel(log_level level);
    // The identifiers that end the process when logged.
    static void setFatalErrors(const error_set& ids);

    // Installs a sink that receives every record in place of standard error
    // (null goes back to standard error); returns the sink installed before.
    static log_sink* setTestSink(log_sink* sink);

private:
    template <class Stream>
    static log_stream_buffer _record(const Stream& message, bool withBacktrace);
    template <class Stream>
    [[noreturn]] static void _end(const Stream& message, _zarn_logger_detail::abort_mode mode, bool withBacktrace);
    // Hands a fatal record over, or writes it to standard error when there is
    // no logger.
    static void _writeFatalRecord(const error_id& id, log_stream_buffer&& text);
    // The fatal path of a message whose identifier is declared fatal.
    [[noreturn]] static void _abortDeclaredFatal();
};

template <class Stream>
log_stream_buffer zarn_logger::_record(const Stream& message, bool withBacktrace) {
    log_stream stream(withBacktrace ? 4096 : 1024);
    message.imbue(stream);
    if (withBacktrace) {
        stream.append("\nBACKTRACE:\n", 12);
        imbueBackTrace(stream);
    } else {
        stream.append("\n", 1);
    }
    return std::move(stream.buffer());
}

template <class Stream>
void zarn_logger::log(const Stream& message) {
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
    flush();
    _zarn_logger_detail::endProcess(mode);
}

}  // namespace bex
