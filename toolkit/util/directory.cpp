// The directory functions of directory.h that make directories or ask the file system about them.
#include "toolkit/util/directory.h"

#include <errno.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace bex {

namespace {

constexpr int kStatvfsAttempts = 10;

bool isAllowedPathCharacter(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.' || c == '/';
}

// 0 when the path exists or was made (EEXIST from a concurrent creator included), else mkdir's errno.
int ensureDirectory(const char* path, const file_system_calls& calls) {
  struct stat status;
  if (calls.stat(path, &status) == 0 || calls.mkdir(path, directory::kDirectoryMode) == 0 || errno == EEXIST) {
    return 0;
  }
  return errno;
}

}  // namespace

namespace _directory_detail {

bool createDirectory(const zarn::zarn_string& path, int& error, const file_system_calls& calls) {
  const int result = ensureDirectory(path.c_str(), calls);
  if (result != 0) {
    error = result;
    return false;
  }
  return true;
}

bool createHierarchy(const zarn::zarn_string& path, int& error, const file_system_calls& calls) {
  for (const char c : path) {
    if (!isAllowedPathCharacter(c)) {
      error = EINVAL;
      return false;
    }
  }
  // Each prefix that ends in "/" is made in turn by cutting a copy of the path just after that "/".
  zarn::zarn_string prefix(path);
  char* const text = path.empty() ? nullptr : &prefix[0];
  for (std::size_t i = 0; i < path.length(); ++i) {
    if (text[i] != '/') {
      continue;
    }
    const char cut = text[i + 1];
    text[i + 1] = '\0';
    const int result = ensureDirectory(text, calls);
    text[i + 1] = cut;
    if (result != 0) {
      error = result;
      return false;
    }
  }
  if (!path.empty() && path[path.length() - 1] != '/') {
    const int result = ensureDirectory(text, calls);
    if (result != 0) {
      error = result;
      return false;
    }
  }
  return true;
}

std::uint64_t getFreeSpace(const zarn::zarn_string& path, const file_system_calls& calls) {
  for (int attempt = 0; attempt < kStatvfsAttempts; ++attempt) {
    struct statvfs status;
    if (calls.statvfs(path.c_str(), &status) == 0) {
      // f_bavail counts fragments; f_frsize is 0 only on file systems that do not report it.
      const std::uint64_t unit = status.f_frsize != 0 ? status.f_frsize : status.f_bsize;
      return unit * static_cast<std::uint64_t>(status.f_bavail);
    }
    if (errno != EINTR && errno != EIO) {
      return 0;
    }
  }
  return 0;
}

}  // namespace _directory_detail

namespace directory {

bool createDirectory(const zarn::zarn_string& path, int& error) {
  return _directory_detail::createDirectory(path, error, systemFileSystemCalls());
}

bool createHierarchy(const zarn::zarn_string& path, int& error) {
  return _directory_detail::createHierarchy(path, error, systemFileSystemCalls());
}

std::uint64_t getFreeSpace(const zarn::zarn_string& path) {
  return _directory_detail::getFreeSpace(path, systemFileSystemCalls());
}

}  // namespace directory

}  // namespace bex
