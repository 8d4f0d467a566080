#include "zarn/storage/zarn_file_operations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace zarn {

namespace {

constexpr mode_t kCreationMode = 0664;
constexpr auto kReadRetryBudget = std::chrono::seconds(10);

bool isRetryable(int error) { return error == EINTR || error == EAGAIN || error == ENOMEM; }

}  // namespace

open_result zarn_file_operations::open(const zarn_string& path, int flags, unsigned long retryCount,
                                       const retry_predicate& predicate) {
  // STAND-IN: the storage component also logs each failed attempt, sleeps between retries and stops at
  // shutdown; this one retries at once.
  open_result result;
  result.path = path;
  for (unsigned long attempt = 0;; ++attempt) {
    result.fd = ::open(path.c_str(), flags, kCreationMode);
    if (result.fd >= 0) {
      result.error = 0;
      return result;
    }
    result.error = errno;
    if (attempt >= retryCount || (predicate && !predicate())) return result;
  }
}

int zarn_file_operations::close(int fd) {
  // STAND-IN: the storage component's close is this call.
  return ::close(fd);
}

int zarn_file_operations::fileByteCount(int fd, unsigned long& size) {
  // STAND-IN: the storage component's size query is this call.
  struct stat status {};
  if (::fstat(fd, &status) != 0) return errno;
  size = static_cast<unsigned long>(status.st_size);
  return 0;
}

long zarn_file_operations::pread(int fd, void* buffer, unsigned long count, unsigned long offset) {
  // STAND-IN: the storage component also logs failures and sleeps between late retries.
  const auto deadline = std::chrono::steady_clock::now() + kReadRetryBudget;
  for (;;) {
    const ssize_t n = ::pread(fd, buffer, count, static_cast<off_t>(offset));
    if (n >= 0) return n;
    if (!isRetryable(errno) || std::chrono::steady_clock::now() >= deadline) return -1;
  }
}

}  // namespace zarn
