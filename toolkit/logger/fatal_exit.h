#pragma once

namespace bex::_zarn_logger_detail {

// How a fatal log message ends the process, chosen by the environment
// variable ZARN_ABORT: unset, immediate exit with status 255; a leading part of
// "backtrace" (the empty value included), the same with a backtrace in the
// record; anything else, the abort signal so that a core dump can be taken.
enum class abort_mode { exit, exit_with_backtrace, signal };

// Reads ZARN_ABORT on every call, so tests and operators may change it.
abort_mode abortMode();

// Ends the process: `_exit(-1)` (no exit handlers, no static destructors) or
// the system's `abort`.
[[noreturn]] void endProcess(abort_mode mode);

// Marks the calling thread as being on the fatal path. False when it already
// is: a failure while the fatal record was being built (out of memory, most
// likely) must not recurse.
bool enterFatalPath();

// The last resort of the fatal path: writes catalogue message 00-0041 with
// `text` straight to standard error, without building a record in memory,
// then ends the process as ZARN_ABORT says.
[[noreturn]] void abortWithoutRecord(const char* text);

}  // namespace bex::_zarn_logger_detail
