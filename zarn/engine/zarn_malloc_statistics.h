#pragma once

namespace zarn {

// Logs the system allocator's own report (00-0044, tabs removed) when the C library offers one.
void logMallocStatistics();

}  // namespace zarn
