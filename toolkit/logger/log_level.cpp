#include "toolkit/logger/log_level.h"

namespace bex {

const char* logLevelName(std::uint8_t levelByte) {
  static constexpr const char* names[] = {"none",    "developer", "trace",    "stats",    "info",
                                          "warning", "error",     "critical", "emergency"};
  return names[logLevelIndex(levelByte)];
}

std::uint32_t getLogLevel(const base::cstring& name) {
  if (name.length() <= 3) return ll_none;
  const char* text = name.data();
  switch (text[0]) {
    case 'c':
      return ll_critical;
    case 'd':
      return text[2] == 'v' ? ll_developer : ll_debug;
    case 'e':
      return text[1] == 'r' ? ll_error : ll_emergency;
    case 'i':
      return ll_info;
    case 's':
      return ll_stats;
    case 't':
      return ll_trace;
    case 'w':
      return ll_warning;
    default:
      return ll_none;
  }
}

}  // namespace bex
