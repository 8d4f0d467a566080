#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "toolkit/logger/targets/log_target.h"
#include "toolkit/util/zarn_string.h"

namespace bex {

namespace syslog_logger {

// The target of the Protocol "syslog", built from "Ident", "Options",
// "Facility" and the common settings.
_zarn_logger_detail::logger_pointer factory(target_settings& settings);

}  // namespace syslog_logger

namespace _syslog_logger_detail {

// The system logger's interface, as a table so that tests can see what the
// target sends without a syslog daemon.
struct syslog_calls {
  void (*openlog)(const char* ident, int options, int facility);
  // Sends exactly `length` bytes of `text`, which need not be NUL-terminated.
  void (*syslog)(int priority, const char* text, std::size_t length);
  void (*closelog)();
};

// openlog, syslog with the format "%.*s", and closelog.
const syslog_calls& systemSyslogCalls();

// The syslog priority of a level byte: LOG_DEBUG for 0, developer and trace;
// LOG_INFO for stats and info; LOG_WARNING, LOG_ERR, LOG_CRIT and LOG_EMERG
// for warning, error, critical and emergency. -1 for any other byte.
int syslogPriority(std::uint8_t levelByte);

// Hands each line that passes its filter to the system logger, unchanged,
// at the priority of its level. The identity ("Ident", by default the
// program's name), the options ("Options": names such as LOG_PID,LOG_CONS,
// matched exactly; by default LOG_PID) and the facility ("Facility": LOG_USER
// or LOG_LOCAL0 to LOG_LOCAL7, by default LOG_USER) are given to openlog by
// `init`. They are process-wide state of the system library: with several
// syslog targets, the one initialised last sets them for all. Unrecognised
// names are ignored. There are no files, so rotate and flush do nothing.
class syslog_logger_impl final : public _zarn_logger_detail::logger {
 public:
  explicit syslog_logger_impl(target_settings& settings, const syslog_calls& calls = systemSyslogCalls());
  // Closes the connection when shutdown did not: the system library keeps
  // a pointer to the identity, which goes with this target.
  ~syslog_logger_impl() override;

  bool init() override;
  void shutdown() override;
  void log(const error_id& id, const char* text, std::size_t length) override;
  void rotate() override {}
  void flush() override {}
  bool getSyslogLoggerInfo(syslog_logging_info& info) override;

 private:
  const syslog_calls& _calls;
  const zarn::zarn_string _ident;
  const int _options;
  const int _facility;
  bool _open = false;
  // Written by the logging thread, read by the statistics.
  std::atomic<std::uint64_t> _bytesWritten{0};
};

}  // namespace _syslog_logger_detail

}  // namespace bex
