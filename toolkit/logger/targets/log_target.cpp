#include "toolkit/logger/targets/log_target.h"

#include <cstdio>
#include <vector>

#include "toolkit/errors/error_manager.h"
#include "toolkit/logger/log_level.h"
#include "toolkit/util/base/cstring.h"
#include "toolkit/util/string_utils.h"

namespace bex {

namespace _zarn_logger_detail {

namespace {

std::uint32_t levelBit(const zarn::zarn_string& name) { return getLogLevel(base::cstring(name)); }

// Adds what each comma-separated pattern of the setting matches; a pattern
// that matches nothing is named on standard error, since the logger that
// would report it is not running yet.
void readIdentifierPatterns(const target_settings& settings, const char* key, error_set& ids) {
  const zarn::zarn_string& text = settingText(settings, key);
  if (text.empty()) return;
  std::vector<zarn::zarn_string> patterns;
  string_utils::tokenize(text, patterns, ',');
  for (const zarn::zarn_string& pattern : patterns) {
    if (!error_manager::findErrors(pattern, ids)) {
      std::fprintf(stderr, "Warning: %s error number [%s] is not defined in the errors registry.\n\n", key,
                   pattern.c_str());
    }
  }
}

}  // namespace

bool logger::getFileLoggerInfo(file_logging_info&) { return false; }
bool logger::getConsoleLoggerInfo(console_logging_info&) { return false; }
bool logger::getSyslogLoggerInfo(syslog_logging_info&) { return false; }

void logger::_commonInit(const target_settings& settings) {
  // Two's-complement negation of one bit sets that bit and every bit above.
  _levelMask = 0u - levelBit(settingText(settings, "Level"));

  const zarn::zarn_string& levels = settingText(settings, "Levels");
  if (!levels.empty()) {
    std::vector<zarn::zarn_string> names;
    string_utils::tokenize(levels, names, ',');
    for (const zarn::zarn_string& name : names) _levelMask |= levelBit(name);
  }

  readIdentifierPatterns(settings, "IncludeErrors", _includeErrors);
  readIdentifierPatterns(settings, "ExcludeErrors", _excludeErrors);
  readIdentifierPatterns(settings, "FatalErrors", _fatalErrors);
}

void logger::_fillLoggingInfo(logging_info& info, std::uint64_t bytesWritten) const {
  info.oid = reinterpret_cast<std::uintptr_t>(this);
  info.log_levels = levelMaskText(_levelMask);
  info.include_errors = _includeErrors.asString();
  info.exclude_errors = _excludeErrors.asString();
  info.bytes_written = bytesWritten;
}

}  // namespace _zarn_logger_detail

zarn::zarn_string levelMaskText(std::uint32_t mask) {
  if (mask == 0) return zarn::zarn_string("none");
  zarn::zarn_string text;
  for (std::uint32_t bit = ll_developer; bit <= ll_emergency; bit <<= 1) {
    if ((mask & bit) == 0) continue;
    if (!text.empty()) text.append(",", 1);
    text.append(logLevelName(std::uint8_t(bit)));
  }
  return text;
}

}  // namespace bex
