#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>

namespace zarn {

// The system calls, clock and sleep behind the file operations, as a table, so that tests can make calls
// fail (interrupted, out of space, short writes, across file systems) and move time without sleeping.
// Each call member behaves as the system call of the same name, returning -1 with errno set on failure.
struct file_calls {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*close)(int fd);
  ssize_t (*read)(int fd, void* buffer, std::size_t count);
  ssize_t (*write)(int fd, const void* data, std::size_t count);
  ssize_t (*pread)(int fd, void* buffer, std::size_t count, off_t offset);
  ssize_t (*pwrite)(int fd, const void* data, std::size_t count, off_t offset);
  // Null when the system library has no pwritev: vectored writes then seek and writev.
  ssize_t (*pwritev)(int fd, const iovec* vector, int count, off_t offset);
  off_t (*lseek)(int fd, off_t offset, int whence);
  ssize_t (*writev)(int fd, const iovec* vector, int count);
  ssize_t (*sendfile)(int out, int in, off_t* offset, std::size_t count);
  int (*ftruncate)(int fd, off_t length);
  int (*unlink)(const char* path);
  int (*rename)(const char* from, const char* to);
  int (*stat)(const char* path, struct stat* result);
  int (*fstat)(int fd, struct stat* result);
  int (*access)(const char* path, int mode);
  // Sleeps the given nanoseconds, resuming after interruptions.
  void (*sleep)(std::uint64_t nanoseconds);
  // Seconds on the clock that times retries: the time-stamp counter when it is invariant, otherwise the
  // real-time clock.
  double (*seconds)();
};

// The system's own calls; `pwritev` is looked up once in the loaded libraries.
const file_calls& systemFileCalls() noexcept;
// The calls the file operations make now.
const file_calls& installedFileCalls() noexcept;
// Makes the file operations use `calls` (null: the system's) and returns the calls used before. For
// tests; `calls` must outlive its installation.
const file_calls* installFileCalls(const file_calls* calls) noexcept;

}  // namespace zarn
