#pragma once

#include <cstdint>
#include <functional>

#include "toolkit/util/zarn_string.h"

namespace zarn {

// What an open returns: the descriptor (-1 on failure), the error number of the last failed attempt (0 on
// success) and the path that was opened.
struct open_result {
  int fd = -1;
  int error = 0;
  zarn_string path;
};

// The one gateway through which the server's stores touch files: each operation wraps a system call with
// bounded retries and returns an error number instead of throwing.
class zarn_file_operations {
 public:
  // Asked before each retry; an empty function lets retrying go on, false ends the operation.
  using retry_predicate = std::function<bool()>;

  // Opens with creation mode 0664, retrying a failure up to `retryCount` more times.
  static open_result open(const zarn_string& path, int flags, unsigned long retryCount,
                          const retry_predicate& predicate);
  static int close(int fd);
  // 0 and the size of the open file, or an error number.
  static int fileByteCount(int fd, unsigned long& size);
  // Bytes read (possibly fewer than `count`; 0 at the end of the file) or -1; interrupted and temporarily
  // failing reads are retried for a bounded time.
  static long pread(int fd, void* buffer, unsigned long count, unsigned long offset);
};

}  // namespace zarn
