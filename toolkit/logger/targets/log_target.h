#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "toolkit/errors/error_id.h"
#include "toolkit/errors/error_set.h"
#include "toolkit/logger/targets/logging_info.h"
#include "toolkit/logger/targets/target_settings.h"
#include "toolkit/util/shared_pointer.h"

namespace bex {

namespace _zarn_logger_detail {

// One destination of log lines with its own filter: standard output or
// error, a file, a gzip file or syslog. The logger owns its targets, creates
// each through the factory registered for its "Protocol", calls `init` once,
// then hands every line to `log`.
//
// `log`, `rotate` and `flush` run on the logging thread only (at terminate,
// on the terminating thread once the logging thread has stopped); never two
// at once. The information getters may run on the statistics thread at the
// same time; the filter data does not change once the target is built.
class alignas(64) logger {
 public:
  logger() = default;
  logger(const logger&) = delete;
  logger& operator=(const logger&) = delete;
  virtual ~logger() = default;

  // Makes the target ready to write (opens its file, connects to syslog).
  // False when it cannot: the logger then drops the target. A target that
  // fails says why on standard error itself.
  virtual bool init() = 0;
  // Closes the target at logger shutdown; nothing is written afterwards.
  virtual void shutdown() = 0;
  // Writes one finished line of `length` bytes, if the target filter passes
  // `id`; the bytes need not be NUL-terminated.
  virtual void log(const error_id& id, const char* text, std::size_t length) = 0;
  // Moves on to a new output file; targets without files do nothing.
  virtual void rotate() = 0;
  // Pushes buffered output to its destination.
  virtual void flush() = 0;

  // Each kind fills the one record that describes it and returns true; the
  // others return false.
  virtual bool getFileLoggerInfo(file_logging_info& info);
  virtual bool getConsoleLoggerInfo(console_logging_info& info);
  virtual bool getSyslogLoggerInfo(syslog_logging_info& info);

  // The target filter: ExcludeErrors drops a line whatever its level; then
  // a line passes when its level is in the mask, or when IncludeErrors
  // holds it. Identifiers are compared on category and number.
  bool passesFilter(const error_id& id) const {
    if (!_excludeErrors.empty() && _excludeErrors.contains(id)) return false;
    if ((id.level & _levelMask) != 0) return true;
    return !_includeErrors.empty() && _includeErrors.contains(id);
  }

  // The filter data, which the logger merges into its own.
  std::uint32_t levelMask() const { return _levelMask; }
  const error_set& includeErrors() const { return _includeErrors; }
  const error_set& excludeErrors() const { return _excludeErrors; }
  const error_set& fatalErrors() const { return _fatalErrors; }

 protected:
  // Reads "Level" (that level and all above), "Levels" (further levels,
  // comma-separated, pieces untrimmed) and the comma-separated identifier
  // patterns of "IncludeErrors", "ExcludeErrors" and "FatalErrors". Never
  // rejects a value: unknown level names add nothing, and a pattern that
  // matches no catalogued identifier is named in a warning on standard
  // error. Every target's constructor calls it once, after its own keys.
  void _commonInit(const target_settings& settings);

  // Fills the head that every information record shares.
  void _fillLoggingInfo(logging_info& info, std::uint64_t bytesWritten) const;

 private:
  std::uint32_t _levelMask = 0;
  error_set _includeErrors;
  error_set _excludeErrors;
  error_set _fatalErrors;
};

// A target as the logger holds it.
using logger_pointer = shared_pointer<logger, default_sp_deletion_policy>;

// Builds a target from its settings; registered by "Protocol" name. What it
// throws passes to the caller, with nothing left allocated.
using target_factory = logger_pointer (*)(target_settings& settings);

// Builds a target of kind `Target` for a factory; nothing leaks if building
// or counting it throws.
template <class Target, class... Args>
logger_pointer makeTarget(Args&&... args) {
  std::unique_ptr<Target> target(new Target(std::forward<Args>(args)...));
  logger_pointer pointer(target.get());
  target.release();
  return pointer;
}

}  // namespace _zarn_logger_detail

// The text of a level mask in the information records: "none" for 0, else
// the names of its level bits in ascending order joined by ","
// ("info,warning,error,critical,emergency").
zarn::zarn_string levelMaskText(std::uint32_t mask);

}  // namespace bex
