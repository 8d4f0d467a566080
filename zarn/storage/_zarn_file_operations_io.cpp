#include <unistd.h>

#include "toolkit/errors/errors.h"
#include "zarn/storage/_zarn_file_operations_impl.h"
#include "zarn/storage/_zarn_file_operations_log.h"
#include "zarn/storage/_zarn_file_operations_retry.h"
#include "zarn/storage/iovec_cursor.h"

namespace zarn::_zarn_file_operations_detail {

namespace {

// Error numbers above this one end a read without a message.
constexpr int kLargestReportedReadError = EFBIG;
constexpr double kSlowWriteSeconds = 10.0;
constexpr double kLatentWriteSeconds = 1.0;

bool isLoggedReadError(int error) {
  return error == EBADF || error == EFAULT || error == EISDIR || error == EINVAL || error == EFBIG;
}

// Errors after which a resumed pwrite gives up at once.
bool endsWrite(int error) {
  return error == EDQUOT || error == EPERM || error == EBADF || error == EFAULT || error == EINVAL || error == EFBIG ||
         error == ENOSPC;
}

void reportWriteTime(long result, double seconds) {
  if (seconds >= kSlowWriteSeconds) {
    bex::zarn_logger::log(bex::errors::E2C0029(result, seconds));
  } else if (seconds >= kLatentWriteSeconds) {
    bex::zarn_logger::log(bex::errors::E2C0030(result, seconds));
  }
}

void logWriteFailure(int fd, unsigned long count, long result, unsigned long offset, int error) {
  bex::zarn_logger::log(bex::errors::E2C0017(fd, count, result, offset, bex::error::strerror(error)));
}

void logWritevFailure(int fd, unsigned long total, unsigned long written, int error) {
  bex::zarn_logger::log(bex::errors::E2C0024(fd, total, written, bex::error::strerror(error)));
}

// Hands the error of a failed operation back in errno, which the logging on the way may have changed.
long failWith(long result, int error) {
  errno = error;
  return result;
}

}  // namespace

bool _zarn_file_operations_impl::_readFailureEnds(int fd, unsigned long count, unsigned long offset, int error) {
  if (error > kLargestReportedReadError) return true;
  if (isLoggedReadError(error)) {
    bex::zarn_logger::log(bex::errors::E2C0023(fd, count, -1L, offset, bex::error::strerror(error)));
  }
  return !isRetryable(error);
}

long _zarn_file_operations_impl::pread(int fd, void* buffer, unsigned long count, unsigned long offset) {
  const file_calls& calls = installedFileCalls();
  long n = calls.pread(fd, buffer, count, static_cast<off_t>(offset));
  if (n >= 0) return n;
  int error = errno;
  if (_readFailureEnds(fd, count, offset, error)) return failWith(-1, error);
  retry_pace pace(calls);
  for (;;) {
    if (isShutdown()) return failWith(-1, error);
    n = calls.pread(fd, buffer, count, static_cast<off_t>(offset));
    if (n >= 0) return n;
    error = errno;
    if (_readFailureEnds(fd, count, offset, error)) return failWith(-1, error);
    const double elapsed = pace.elapsed();
    if (elapsed >= kGiveUpAfterSeconds) return failWith(-1, error);
    pace.pause(elapsed);
  }
}

long _zarn_file_operations_impl::preadAll(int fd, void* buffer, unsigned long count, unsigned long offset) {
  long n = pread(fd, buffer, count, offset);
  if (n < 0) return -1;
  if (static_cast<unsigned long>(n) == count || n == 0) return n;
  unsigned long total = static_cast<unsigned long>(n);
  for (;;) {
    if (isShutdown()) return -1;
    n = pread(fd, static_cast<char*>(buffer) + total, count - total, offset + total);
    if (n < 0) return -1;
    if (n == 0) return static_cast<long>(total);
    total += static_cast<unsigned long>(n);
    if (total == count) return static_cast<long>(count);
  }
}

long _zarn_file_operations_impl::pwrite(int fd, const void* data, unsigned long count, unsigned long offset) {
  int error = 0;
  const long result = _pwrite(fd, data, count, offset, error);
  return static_cast<unsigned long>(result) == count ? result : failWith(result, error);
}

long _zarn_file_operations_impl::_pwrite(int fd, const void* data, unsigned long count, unsigned long offset,
                                         int& error) {
  const file_calls& calls = installedFileCalls();
  const char* const bytes = static_cast<const char*>(data);
  const double start = calls.seconds();
  long result = calls.pwrite(fd, bytes, count, static_cast<off_t>(offset));
  error = errno;
  reportWriteTime(result, calls.seconds() - start);
  if (result >= 0 && static_cast<unsigned long>(result) == count) return result;
  unsigned long written = 0;
  if (result < 0) {
    if (!isRetryable(error)) {
      logWriteFailure(fd, count, result, offset, error);
      return result;
    }
  } else {
    written = static_cast<unsigned long>(result);
  }
  double progress = calls.seconds();
  for (;;) {
    result = calls.pwrite(fd, bytes + written, count - written, static_cast<off_t>(offset + written));
    error = errno;
    const double now = calls.seconds();
    reportWriteTime(result, now - progress);
    if (result > 0) {
      written += static_cast<unsigned long>(result);
      progress = now;
      if (written == count) return static_cast<long>(count);
      continue;
    }
    if (endsWrite(error)) {
      logWriteFailure(fd, count, result, offset, error);
      return result;
    }
    const double elapsed = now - progress;
    if (elapsed >= kGiveUpAfterSeconds) {
      logWriteFailure(fd, count, result, offset, error);
      return static_cast<long>(written);
    }
    if (elapsed >= kPaceAfterSeconds) calls.sleep(kPaceNanoseconds);
  }
}

long _zarn_file_operations_impl::_systemWritev(const file_calls& calls, int fd, const iovec* vector, int length,
                                               long offset, int& error) {
  long result;
  if (calls.pwritev != nullptr) {
    result = calls.pwritev(fd, vector, length, offset);
  } else if (calls.lseek(fd, offset, SEEK_SET) == offset) {
    result = calls.writev(fd, vector, length);
  } else {
    result = -1;
  }
  if (result <= 0) error = errno;
  return result;
}

long _zarn_file_operations_impl::_pwritevRetry(const file_calls& calls, int fd, const iovec* vector, int length,
                                               long offset, int& error) {
  retry_pace pace(calls);
  for (;;) {
    if (isShutdown()) return -1;
    const long result = _systemWritev(calls, fd, vector, length, offset, error);
    if (result > 0 || !isRetryable(error)) return result;
    const double elapsed = pace.elapsed();
    if (elapsed >= kGiveUpAfterSeconds) return result;
    pace.pause(elapsed);
  }
}

long _zarn_file_operations_impl::_writevStep(const file_calls& calls, int fd, const iovec* vector, int length,
                                             long offset, int& error) {
  const long result = _systemWritev(calls, fd, vector, length, offset, error);
  return result > 0 ? result : _pwritevRetry(calls, fd, vector, length, offset, error);
}

long _zarn_file_operations_impl::pwritev(int fd, const iovec* vector, int vectorLength, unsigned long total,
                                         long offset) {
  if (total == 0) return 0;
  const file_calls& calls = installedFileCalls();
  int error = 0;
  long result = _writevStep(calls, fd, vector, vectorLength, offset, error);
  if (result > 0 && static_cast<unsigned long>(result) == total) return result;
  if (result <= 0) {
    if (isRetryable(error)) return failWith(0, error);
    logWritevFailure(fd, total, 0, error);
    return failWith(result, error);
  }
  iovec_cursor cursor(vector, vectorLength);
  unsigned long written = static_cast<unsigned long>(result);
  retry_pace progress(calls);
  for (;;) {
    offset += result;
    cursor.advance(static_cast<unsigned long>(result));
    result = _writevStep(calls, fd, cursor.data(), cursor.length(), offset, error);
    if (result > 0) {
      written += static_cast<unsigned long>(result);
      if (written == total) return static_cast<long>(total);
      progress.restart();
      continue;
    }
    if (!isRetryable(error)) {
      logWritevFailure(fd, total, written, error);
      return failWith(result, error);
    }
    if (progress.elapsed() >= kGiveUpAfterSeconds) logWritevFailure(fd, total, written, error);
    return failWith(static_cast<long>(written), error);
  }
}

}  // namespace zarn::_zarn_file_operations_detail
