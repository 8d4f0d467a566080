#pragma once

#include <sys/uio.h>

#include <cstdint>
#include <functional>

#include "toolkit/util/zarn_string.h"
#include "zarn/core/zarn_datetime.h"

namespace zarn {

// What an open returns: the descriptor (-1 on failure), the error number of the last failed attempt (0 on
// success) and the path that was opened.
struct open_result {
  int fd = -1;
  int error = 0;
  zarn_string path;
};

// The one gateway through which the server's stores touch files. Each operation wraps one or a few system
// calls with the same policy: retry what may succeed later, log failures as catalogue messages of category
// 2C with the file, its directory and the error, stop retrying once shutdown has begun, and return an
// error number (or a byte count below the request) instead of throwing. No operation ends the process.
//
// Retry counts are the retries allowed after the first attempt (stores pass 5; 0 is one quiet attempt);
// retries sleep 250 microseconds, doubling each time. A retry predicate is asked before each retry: an
// empty one lets retrying go on, one that returns false ends the operation with the failure in hand.
//
// Any thread may call any operation at any time; the operations share no mutable state.
class zarn_file_operations {
 public:
  using retry_predicate = std::function<bool()>;
  // Called with the temporary file's descriptor before it gets its final name; false abandons the creation.
  using prepare_function = std::function<bool(int fd)>;

  // Lifecycle of the engine's module "zarn_file_operations". An operation called before `init` creates
  // the implementation itself.
  static void init();
  static void start();
  static void shutdown();
  static void terminate();

  // Opens with creation mode 0664.
  static open_result open(const zarn_string& path, int flags, unsigned long retryCount,
                          const retry_predicate& predicate);
  static open_result open(const zarn_string& path, int flags, unsigned int mode, unsigned long retryCount,
                          const retry_predicate& predicate);
  // The result of close(2); nothing logged.
  static int close(int fd);
  // Called by users after an operation on `fd` failed with EBADF; does nothing.
  static void ebadf(int fd);

  // Bytes read (possibly fewer than `count`; 0 at the end of the file) or -1 with errno set.
  static long pread(int fd, void* buffer, unsigned long count, unsigned long offset);
  // `count`, or fewer when the file ends first, or -1.
  static long preadAll(int fd, void* buffer, unsigned long count, unsigned long offset);
  // `count`, or the bytes written before giving up, or the failed call's result (errno set).
  static long pwrite(int fd, const void* data, unsigned long count, unsigned long offset, unsigned long unused);
  // `total`, or the bytes written before giving up, or the failed call's result (errno set).
  static long pwritev(int fd, const iovec* vector, int vectorLength, unsigned long total, long offset);

  // Grows the file by `bytes` (or to `size`) with one write of zeros at its new end; the space before is a
  // hole. `name` labels the messages. `syncExtendTo` gives -1 when the file is already larger.
  static int syncExtend(const zarn_string& name, int fd, unsigned long bytes);
  static int syncExtendTo(const zarn_string& name, int fd, unsigned long size);
  static int truncate(int fd, unsigned long length, unsigned long retryCount, const retry_predicate& predicate);
  static int unlink(const zarn_string& path, unsigned long retryCount, const retry_predicate& predicate);
  // Creates the directory that will hold the file `path`.
  static int createDirectory(const zarn_string& path);

  // Makes a new file under "<path>.tmp" (truncated if an earlier run left one), gives it `initialSize`,
  // lets `prepare` (when not empty) initialise it, renames it to `path` and opens it there with `flags`. A
  // store therefore never sees a half-made file under its final name: every failure removes the
  // temporary file. A path that exists already fails with EEXIST.
  static open_result create(const zarn_string& path, int flags, unsigned long initialSize,
                            const prepare_function& prepare, unsigned long retryCount,
                            const retry_predicate& predicate);
  static open_result create(const zarn_string& path, int flags, unsigned long retryCount,
                            const retry_predicate& predicate);
  // Renames, creating the target's directory first; across file systems the file is copied and the source
  // removed once the copy is complete.
  static int rename(const zarn_string& from, const zarn_string& to, unsigned long retryCount,
                    const retry_predicate& predicate);
  // Copies the file (with the source's permission bits; an existing destination is replaced). 0, an error
  // number or -1; a failed copy removes what it wrote and never touches a destination it did not open.
  static int copy(const zarn_string& from, const zarn_string& to, unsigned long retryCount,
                  const retry_predicate& predicate);

  static int fileByteCount(int fd, unsigned long& size);
  static int fileByteCount(const zarn_string& path, unsigned long& size);
  static int lastModificationTime(int fd, zarn_datetime& time);
  static int lastModificationTime(const zarn_string& path, zarn_datetime& time);
  // 0 when the file is readable, otherwise the error number.
  static int isFileAccessible(const zarn_string& path);
  // Waits for the file to become readable, probing up to `retryCount` more times.
  static int isFileAvailable(const zarn_string& path, unsigned long retryCount);
  // The absolute canonical path; empty when it cannot be resolved.
  static zarn_string realpath(const zarn_string& path);
  static zarn_string errno_string(int error);

  // The toolkit's accounted mappings: file mappings return null after logging; an anonymous mapping that
  // cannot be had ends the process.
  static void* mmap(const zarn_string& path, unsigned long length, int protection, int flags, int fd,
                    unsigned long offset);
  static void* mmap(const zarn_string& path, char* address, unsigned long length, int protection, int flags, int fd,
                    unsigned long offset);
  static void* mmap(unsigned long length, int protection, int flags, unsigned long offset);
  static int munmap(const zarn_string& path, void* address, unsigned long length);
  static int munmap(void* address, unsigned long length);
  static int mprotect(const zarn_string& path, void* address, unsigned long length, int protection);
  static int mprotect(void* address, unsigned long length, int protection);
};

}  // namespace zarn
