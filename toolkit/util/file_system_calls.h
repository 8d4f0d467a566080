#pragma once

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

#include <cstddef>

namespace bex {

// The file-system calls behind the directory functions, as a table so that tests can make them fail in
// ways a test process cannot cause (a permission refusal as root, an interrupted statvfs, a working
// directory that cannot be read). Each member behaves as the system call of the same name.
struct file_system_calls {
  int (*stat)(const char* path, struct stat* result);
  int (*mkdir)(const char* path, mode_t mode);
  int (*statvfs)(const char* path, struct statvfs* result);
  char* (*getcwd)(char* buffer, std::size_t size);
  ssize_t (*readlink)(const char* path, char* buffer, std::size_t size);
};

// The system's own calls.
const file_system_calls& systemFileSystemCalls() noexcept;

}  // namespace bex
