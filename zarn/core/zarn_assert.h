#pragma once

#include <cstdint>

namespace zarn {

// Reports a condition that must hold and does not, then ends the process
// with the system's `abort`; never returns. The report goes, in this order,
// to the file named by ZARN_ASSERT_PATH (created or truncated; skipped when it
// cannot be opened), to standard error, and to the log (00-0056 with the
// expression, file and line; 00-0061 with a backtrace), so the first two
// exist even when the logger does not. Any thread may call it.
[[noreturn]] void zarn_assert(const char* expression, const char* file, std::uint64_t line);

}  // namespace zarn

// Checks a condition that must hold, in every build.
#define ZARN_ASSERT(condition) \
  ((condition) ? static_cast<void>(0) : ::zarn::zarn_assert(#condition, __FILE__, __LINE__))
