#include "toolkit/logger/targets/syslog_logger.h"

#include <syslog.h>

#include <climits>
#include <vector>

#include "toolkit/logger/log_level.h"
#include "toolkit/util/string_utils.h"
#include "toolkit/util/system/system.h"

namespace bex {

namespace _syslog_logger_detail {

namespace {

struct named_value {
  const char* name;
  int value;
};

constexpr named_value option_names[] = {
    {"LOG_CONS", LOG_CONS},     {"LOG_NDELAY", LOG_NDELAY}, {"LOG_NOWAIT", LOG_NOWAIT},
    {"LOG_ODELAY", LOG_ODELAY}, {"LOG_PERROR", LOG_PERROR}, {"LOG_PID", LOG_PID},
};

constexpr named_value facility_names[] = {
    {"LOG_USER", LOG_USER},     {"LOG_LOCAL0", LOG_LOCAL0}, {"LOG_LOCAL1", LOG_LOCAL1},
    {"LOG_LOCAL2", LOG_LOCAL2}, {"LOG_LOCAL3", LOG_LOCAL3}, {"LOG_LOCAL4", LOG_LOCAL4},
    {"LOG_LOCAL5", LOG_LOCAL5}, {"LOG_LOCAL6", LOG_LOCAL6}, {"LOG_LOCAL7", LOG_LOCAL7},
};

// The value named exactly by `name`, or `otherwise`.
template <std::size_t N>
int valueOf(const named_value (&table)[N], const zarn::zarn_string& name, int otherwise) {
  for (const named_value& entry : table) {
    if (name == entry.name) return entry.value;
  }
  return otherwise;
}

zarn::zarn_string readIdent(const target_settings& settings) {
  const zarn::zarn_string& ident = settingText(settings, "Ident");
  return ident.empty() ? system::programName() : ident;
}

int readOptions(const target_settings& settings) {
  const zarn::zarn_string& text = settingText(settings, "Options");
  if (text.empty()) return LOG_PID;
  std::vector<zarn::zarn_string> names;
  string_utils::tokenize(text, names, ',');
  int options = 0;
  for (const zarn::zarn_string& name : names) options |= valueOf(option_names, name, 0);
  return options;
}

int readFacility(const target_settings& settings) {
  return valueOf(facility_names, settingText(settings, "Facility"), LOG_USER);
}

void systemSyslog(int priority, const char* text, std::size_t length) {
  ::syslog(priority, "%.*s", int(length > INT_MAX ? INT_MAX : length), text);
}

}  // namespace

const syslog_calls& systemSyslogCalls() {
  static constexpr syslog_calls calls{&::openlog, &systemSyslog, &::closelog};
  return calls;
}

int syslogPriority(std::uint8_t levelByte) {
  switch (levelByte) {
    case 0:
    case ll_developer:
    case ll_trace:
      return LOG_DEBUG;
    case ll_stats:
    case ll_info:
      return LOG_INFO;
    case ll_warning:
      return LOG_WARNING;
    case ll_error:
      return LOG_ERR;
    case ll_critical:
      return LOG_CRIT;
    case ll_emergency:
      return LOG_EMERG;
    default:
      return -1;
  }
}

syslog_logger_impl::syslog_logger_impl(target_settings& settings, const syslog_calls& calls)
    : _calls(calls), _ident(readIdent(settings)), _options(readOptions(settings)), _facility(readFacility(settings)) {
  _commonInit(settings);
}

syslog_logger_impl::~syslog_logger_impl() {
  if (_open) _calls.closelog();
}

bool syslog_logger_impl::init() {
  _calls.openlog(_ident.c_str(), _options, _facility);
  _open = true;
  return true;
}

void syslog_logger_impl::shutdown() {
  _calls.closelog();
  _open = false;
}

void syslog_logger_impl::log(const error_id& id, const char* text, std::size_t length) {
  if (!passesFilter(id)) return;
  const int priority = syslogPriority(id.level);
  if (priority < 0) return;
  _calls.syslog(priority, text, length);
  _bytesWritten.store(_bytesWritten.load(std::memory_order_relaxed) + length, std::memory_order_relaxed);
}

bool syslog_logger_impl::getSyslogLoggerInfo(syslog_logging_info& info) {
  _fillLoggingInfo(info, _bytesWritten.load(std::memory_order_relaxed));
  info.ident = _ident;
  info.logopt = _options;
  info.facility = _facility;
  return true;
}

}  // namespace _syslog_logger_detail

namespace syslog_logger {

_zarn_logger_detail::logger_pointer factory(target_settings& settings) {
  return _zarn_logger_detail::makeTarget<_syslog_logger_detail::syslog_logger_impl>(settings);
}

}  // namespace syslog_logger

}  // namespace bex
