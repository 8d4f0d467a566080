#pragma once

#include <sys/stat.h>
#include <sys/uio.h>

#include <atomic>
#include <cstdint>

#include "toolkit/memory/page_aligned_memory.h"
#include "zarn/storage/zarn_file_calls.h"
#include "zarn/storage/zarn_file_operations.h"

namespace zarn::_zarn_file_operations_detail {

// The size query of the file operations: fstat or stat tried up to 10 times in a row, whatever the error;
// 0 or the last error number.
int statDescriptor(int fd, struct stat& status);
int statPath(const zarn_string& path, struct stat& status);

// The one implementation object behind the file operations' facade: the operations themselves, a state
// word the lifecycle moves, and the page of zeros that every extension writes.
class _zarn_file_operations_impl {
 public:
  using retry_predicate = zarn_file_operations::retry_predicate;

  _zarn_file_operations_impl();

  void start();
  void shutdown();

  open_result open(const zarn_string& path, int flags, unsigned int mode, unsigned long retryCount,
                   const retry_predicate& predicate);
  long pread(int fd, void* buffer, unsigned long count, unsigned long offset);
  long preadAll(int fd, void* buffer, unsigned long count, unsigned long offset);
  long pwrite(int fd, const void* data, unsigned long count, unsigned long offset);
  long pwritev(int fd, const iovec* vector, int vectorLength, unsigned long total, long offset);
  int syncExtend(const zarn_string& name, int fd, unsigned long bytes);
  int syncExtendTo(const zarn_string& name, int fd, unsigned long size);
  int truncate(int fd, unsigned long length, unsigned long retryCount, const retry_predicate& predicate);
  int unlink(const zarn_string& path, unsigned long retryCount, const retry_predicate& predicate);
  int createDirectory(const zarn_string& path);
  int fileByteCount(int fd, unsigned long& size);
  int fileByteCount(const zarn_string& path, unsigned long& size);
  int lastModificationTime(int fd, zarn_datetime& time);
  int lastModificationTime(const zarn_string& path, zarn_datetime& time);
  int isFileAvailable(const zarn_string& path, unsigned long retryCount);

  open_result create(const zarn_string& path, int flags, unsigned long initialSize,
                     const zarn_file_operations::prepare_function& prepare, unsigned long retryCount,
                     const retry_predicate& predicate);
  int rename(const zarn_string& from, const zarn_string& to, unsigned long retryCount,
             const retry_predicate& predicate);
  int copy(const zarn_string& from, const zarn_string& to, unsigned long retryCount, const retry_predicate& predicate);

 private:
  // One pread(2) failure: logs the errors worth reporting; true when the read must end.
  static bool _readFailureEnds(int fd, unsigned long count, unsigned long offset, int error);
  long _pwrite(int fd, const void* data, unsigned long count, unsigned long offset, int& error);
  // pwritev(2), or lseek and writev without it.
  static long _systemWritev(const file_calls& calls, int fd, const iovec* vector, int length, long offset, int& error);
  // The system write step retried while it fails with a retryable error, for at most 10 seconds.
  static long _pwritevRetry(const file_calls& calls, int fd, const iovec* vector, int length, long offset, int& error);
  // The system write step, and the retrying step when it writes nothing.
  static long _writevStep(const file_calls& calls, int fd, const iovec* vector, int length, long offset, int& error);
  int _syncExtend(const zarn_string& name, int fd, unsigned long size, unsigned long bytes);
  // The temporary file, extended and prepared, renamed to `path` and opened there.
  open_result _createThroughTemporary(const zarn_string& path, int flags, unsigned long initialSize,
                                      const zarn_file_operations::prepare_function& prepare, unsigned long retryCount,
                                      const retry_predicate& predicate, int& error);
  // Copy, then remove the source: a rename across file systems.
  int _emulateRename(const zarn_string& from, const zarn_string& to, unsigned long retryCount,
                     const retry_predicate& predicate);
  int _slowCopy(const zarn_string& from, const zarn_string& to, unsigned long retryCount,
                const retry_predicate& predicate);
  static long _read(int fd, void* buffer, unsigned long size, unsigned long retryCount, int& error);
  static long _write(int fd, const void* buffer, unsigned long size, unsigned long retryCount, int& error);

  std::atomic<std::int64_t> _state{1};
  bex::page_aligned_memory _zeroPage;
};

}  // namespace zarn::_zarn_file_operations_detail
