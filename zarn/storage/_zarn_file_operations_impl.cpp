#include "zarn/storage/_zarn_file_operations_impl.h"

#include <fcntl.h>
#include <unistd.h>

#include "toolkit/errors/errors.h"
#include "toolkit/util/directory.h"
#include "zarn/storage/_zarn_file_operations_log.h"
#include "zarn/storage/_zarn_file_operations_retry.h"

namespace zarn::_zarn_file_operations_detail {

namespace {

// An interruption more than this long after the reference time counts as an extra attempt, so that a
// long run of interruptions uses the retries up faster.
constexpr double kInterruptionWindowSeconds = 5.0;
constexpr int kStatAttempts = 10;
// The datetime's count for the Unix epoch, in microseconds.
constexpr std::int64_t kEpochMicroseconds = 210866803200000000;
constexpr std::int64_t kMicrosecondsPerSecond = 1000000;

}  // namespace

// Up to 10 attempts in a row, whatever the error; 0 or the last error number.
int statDescriptor(int fd, struct stat& status) {
  int error = 0;
  for (int attempt = 0; attempt < kStatAttempts; ++attempt) {
    if (installedFileCalls().fstat(fd, &status) == 0) return 0;
    error = errno;
  }
  return error;
}

int statPath(const zarn_string& path, struct stat& status) {
  int error = 0;
  for (int attempt = 0; attempt < kStatAttempts; ++attempt) {
    if (installedFileCalls().stat(path.c_str(), &status) == 0) return 0;
    error = errno;
  }
  return error;
}

namespace {

zarn_datetime modificationTime(const struct stat& status) {
  return zarn_datetime(static_cast<std::int64_t>(status.st_mtime) * kMicrosecondsPerSecond + kEpochMicroseconds);
}

}  // namespace

void logException() { bex::zarn_logger::log(bex::errors::E2C0022("unknown exception")); }

_zarn_file_operations_impl::_zarn_file_operations_impl() : _zeroPage(1) {}

void _zarn_file_operations_impl::start() {
  std::int64_t expected = 1;
  _state.compare_exchange_strong(expected, 0);
}

void _zarn_file_operations_impl::shutdown() {
  std::int64_t expected = 0;
  _state.compare_exchange_strong(expected, 1);
}

open_result _zarn_file_operations_impl::open(const zarn_string& path, int flags, unsigned int mode,
                                             unsigned long retryCount, const retry_predicate& predicate) {
  open_result result{-1, 0, path};
  try {
    const file_calls& calls = installedFileCalls();
    const zarn_string directory = bex::_directory_detail::dirname(path.c_str());
    double interruptionReference = calls.seconds();
    retry_delay delay;
    for (unsigned long attempts = 0;;) {
      result.fd = calls.open(path.c_str(), flags, static_cast<mode_t>(mode));
      if (result.fd >= 0) {
        result.error = 0;
        return result;
      }
      result.error = errno;
      if (retryCount == 0 || isRetryRefused(predicate)) return result;
      const zarn_string errorText = bex::error::strerror(result.error);
      if (result.error == EINTR) {
        const double now = calls.seconds();
        if (now - interruptionReference > kInterruptionWindowSeconds) {
          ++attempts;
          interruptionReference = now;
        }
        bex::zarn_logger::log(bex::errors::E2C0021(path, directory, errorText));
      } else {
        logWithDirectory(
            calls, directory,
            [&](const zarn_string& status) {
              bex::zarn_logger::log(bex::errors::E2C0001(path, directory, errorText, status));
            },
            [&](const zarn_string& statError) {
              bex::zarn_logger::log(bex::errors::E2C0002(path, directory, errorText, statError));
            });
      }
      if (++attempts >= retryCount + 1) return result;
      delay.sleep(calls);
    }
  } catch (...) {
    logException();
    result.fd = -1;
    return result;
  }
}

int _zarn_file_operations_impl::unlink(const zarn_string& path, unsigned long retryCount,
                                       const retry_predicate& predicate) {
  int result = 0;
  try {
    const file_calls& calls = installedFileCalls();
    if (calls.unlink(path.c_str()) == 0) return 0;
    result = errno;
    if (retryCount == 0) return result;
    const zarn_string directory = bex::_directory_detail::dirname(path.c_str());
    retry_delay delay;
    for (unsigned long retries = 0;;) {
      const zarn_string errorText = bex::error::strerror(result);
      logWithDirectory(
          calls, directory,
          [&](const zarn_string& status) {
            bex::zarn_logger::log(bex::errors::E2C0011(path, directory, errorText, status));
          },
          [&](const zarn_string& statError) {
            bex::zarn_logger::log(bex::errors::E2C0012(path, directory, errorText, statError));
          });
      if (isRetryRefused(predicate)) return result;
      delay.sleep(calls);
      if (calls.unlink(path.c_str()) == 0) return 0;
      result = errno;
      if (++retries >= retryCount) return result;
    }
  } catch (...) {
    logException();
    return result;
  }
}

int _zarn_file_operations_impl::truncate(int fd, unsigned long length, unsigned long retryCount,
                                         const retry_predicate& predicate) {
  int result = 0;
  try {
    const file_calls& calls = installedFileCalls();
    retry_delay delay;
    for (unsigned long retries = 0;; ++retries) {
      if (calls.ftruncate(fd, static_cast<off_t>(length)) == 0) return 0;
      result = errno;
      if (retryCount == 0 || retries >= retryCount || isRetryRefused(predicate)) return result;
      delay.sleep(calls);
    }
  } catch (...) {
    logException();
    return result;
  }
}

int _zarn_file_operations_impl::createDirectory(const zarn_string& path) {
  int error = -1;
  try {
    const zarn_string directory = bex::_directory_detail::dirname(path.c_str());
    if (bex::directory::createHierarchy(directory, error)) return 0;
    const zarn_string errorText = bex::error::strerror(error);
    logWithDirectory(
        installedFileCalls(), directory,
        [&](const zarn_string& status) {
          bex::zarn_logger::log(bex::errors::E2C0005(path, directory, errorText, status));
        },
        [&](const zarn_string& statError) {
          bex::zarn_logger::log(bex::errors::E2C0006(path, directory, errorText, statError));
        });
    return error;
  } catch (...) {
    logException();
    return error;
  }
}

int _zarn_file_operations_impl::isFileAvailable(const zarn_string& path, unsigned long retryCount) {
  const file_calls& calls = installedFileCalls();
  retry_delay delay;
  for (unsigned long retries = 0;; ++retries) {
    if (calls.access(path.c_str(), R_OK) == 0) return 0;
    const int error = errno;
    bex::zarn_logger::log(bex::errors::E2C0016(path, bex::error::strerror(error)));
    if (isShutdown() || retries >= retryCount) return error;
    delay.sleep(calls);
  }
}

int _zarn_file_operations_impl::fileByteCount(int fd, unsigned long& size) {
  struct stat status {};
  const int error = statDescriptor(fd, status);
  if (error == 0) size = static_cast<unsigned long>(status.st_size);
  return error;
}

int _zarn_file_operations_impl::fileByteCount(const zarn_string& path, unsigned long& size) {
  struct stat status {};
  const int error = statPath(path, status);
  if (error == 0) size = static_cast<unsigned long>(status.st_size);
  return error;
}

int _zarn_file_operations_impl::lastModificationTime(int fd, zarn_datetime& time) {
  struct stat status {};
  const int error = statDescriptor(fd, status);
  if (error == 0) time = modificationTime(status);
  return error;
}

int _zarn_file_operations_impl::lastModificationTime(const zarn_string& path, zarn_datetime& time) {
  struct stat status {};
  const int error = statPath(path, status);
  if (error == 0) time = modificationTime(status);
  return error;
}

}  // namespace zarn::_zarn_file_operations_detail
