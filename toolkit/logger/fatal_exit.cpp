#include "toolkit/logger/fatal_exit.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "toolkit/logger/stderr_writer.h"

namespace bex::_zarn_logger_detail {

abort_mode abortMode() {
  const char* value = std::getenv("ZARN_ABORT");
  if (value == nullptr) return abort_mode::exit;
  // Compared over the value's length, at most 10 characters, with "backtrace"
  // and its terminator: so "", "b", "back" and "backtrace" match and
  // "backtraces" does not.
  static constexpr char backtrace[] = "backtrace";
  const std::size_t length = std::strlen(value);
  const std::size_t compared = length < sizeof backtrace ? length : sizeof backtrace;
  return std::memcmp(value, backtrace, compared) == 0 ? abort_mode::exit_with_backtrace : abort_mode::signal;
}

void endProcess(abort_mode mode) {
  if (mode == abort_mode::signal) std::abort();
  _exit(-1);
}

bool enterFatalPath() {
  static thread_local bool onFatalPath = false;
  if (onFatalPath) return false;
  onFatalPath = true;
  return true;
}

void abortWithoutRecord(const char* text) {
  // The text of catalogue entry 00-0041, written without the catalogue: this
  // path may run before the catalogue is built and must not allocate.
  static constexpr char prefix[] = "00-0041 ZARN encountered a fatal condition and is exiting: ";
  writeToStderr(prefix, sizeof prefix - 1);
  writeToStderr(text, std::strlen(text));
  writeToStderr(".\n", 2);
  endProcess(abortMode());
}

}  // namespace bex::_zarn_logger_detail
