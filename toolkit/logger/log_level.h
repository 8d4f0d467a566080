#pragma once

#include <cstdint>

#include "toolkit/util/base/cstring.h"

namespace bex {

// The level of a log message: one bit each, so that a set of levels is a mask.
// There is no separate debug level: ll_debug is the info bit.
enum log_level : std::uint32_t {
  ll_none = 0,
  ll_developer = 1,
  ll_trace = 2,
  ll_stats = 4,
  ll_debug = 8,
  ll_info = 8,
  ll_warning = 16,
  ll_error = 32,
  ll_critical = 64,
  ll_emergency = 128,
};

// The index of a level byte in the per-level tables of log lines: 0 for a
// level byte of 0, else 1 + the number of its lowest set bit (1 to 8).
constexpr unsigned logLevelIndex(std::uint8_t levelByte) {
  return levelByte == 0 ? 0u : 1u + unsigned(__builtin_ctz(levelByte));
}

// The name a log line shows for a level byte: "none", "developer", "trace",
// "stats", "info", "warning", "error", "critical" or "emergency".
const char* logLevelName(std::uint8_t levelByte);

// The level bit of a level name as the target settings write it, 0 for "none"
// and for names it does not know. Only single lower-case characters are
// looked at, so "inform" reads as info; the configuration checks names
// against the full list before the logger sees them.
std::uint32_t getLogLevel(const base::cstring& name);

}  // namespace bex
