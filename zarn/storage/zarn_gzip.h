#pragma once

#include <cstdint>
#include <functional>

#include "toolkit/util/zarn_string.h"

// Compression of a file or a memory range into a new gzip file (level 6), cancellable between chunks. A
// failed or cancelled compression never leaves a partial destination behind, and the destination counts
// as written only once its last bytes have reached the file. The source is never changed.
namespace zarn::zarn_gzip {

// Asked before each chunk; false cancels. An empty one never cancels.
using keep_going_predicate = std::function<bool()>;

// 0 on success, 1 (EPERM) when cancelled, otherwise the errno value of the failing step.
int gzip(const zarn_string& source, const zarn_string& destination, const keep_going_predicate& keepGoing);
// The same for `length` bytes at `data`; `source` is not used.
int gzip(const zarn_string& source, const char* data, std::uint64_t length, const zarn_string& destination,
         const keep_going_predicate& keepGoing);

}  // namespace zarn::zarn_gzip
