// The path functions of directory.h: names, the working directory, absolute paths, links, mount points.
#include <errno.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>

#include "toolkit/memory/allocate.h"
#include "toolkit/util/directory.h"

// Last, so that `basename` names the POSIX function rather than the GNU one of <cstring>.
#include <libgen.h>

namespace bex {

namespace {

constexpr std::size_t kWorkingDirectoryStep = 4096;
constexpr std::size_t kLinkBufferByteCount = 2048;

struct heap_block_deleter {
  void operator()(char* block) const noexcept { bex::deallocate(block); }
};
using heap_block = std::unique_ptr<char, heap_block_deleter>;

// A private copy for the libc functions that cut their argument in place (its characters are written
// through `&copy[0]`, which unshares the block).
zarn::zarn_string writableCopy(const char* path) { return zarn::zarn_string(path); }

}  // namespace

namespace _directory_detail {

zarn::zarn_string dirname(const char* path) {
  zarn::zarn_string copy = writableCopy(path);
  return zarn::zarn_string(::dirname(&copy[0]));
}

zarn::zarn_string currentWorkingDirectory(const file_system_calls& calls) {
  for (std::size_t size = kWorkingDirectoryStep;; size += kWorkingDirectoryStep) {
    const heap_block buffer(static_cast<char*>(bex::allocate(size)));
    if (calls.getcwd(buffer.get(), size) != nullptr) {
      return zarn::zarn_string(buffer.get());
    }
    if (errno != ERANGE) {
      return zarn::zarn_string();
    }
  }
}

zarn::zarn_string absolute(const char* path, unsigned long length, const file_system_calls& calls) {
  if (length < 2 || path[0] == '/') {
    return zarn::zarn_string(path, length);
  }
  zarn::zarn_string result = currentWorkingDirectory(calls);
  if (result.empty()) {
    return result;
  }
  if (length != 2 && path[0] == '.' && path[1] == '/') {
    return result.append(path + 1, length - 1);
  }
  result.append('/');
  return result.append(path, length);
}

zarn::zarn_string absolute(const char* path, unsigned long length) {
  return absolute(path, length, systemFileSystemCalls());
}

zarn::zarn_string resolveLink(const zarn::zarn_string& path, const file_system_calls& calls) {
  char target[kLinkBufferByteCount];
  const ssize_t length = calls.readlink(path.c_str(), target, sizeof target);
  return length > 0 ? zarn::zarn_string(target, static_cast<std::size_t>(length)) : zarn::zarn_string();
}

namespace {

// `absolute`, except that "." and one-character names are made absolute too: the mount-point walk
// climbs by dirname and reaches "/" only from an absolute path.
zarn::zarn_string absoluteForWalk(const zarn::zarn_string& path, const file_system_calls& calls) {
  if (path.empty() || path[0] == '/' || path.length() >= 2) {
    return absolute(path.c_str(), path.length(), calls);
  }
  zarn::zarn_string result = currentWorkingDirectory(calls);
  if (result.empty()) {
    return result;
  }
  result.append('/');
  return result.append(path);
}

}  // namespace

zarn::zarn_string findMountPoint(const zarn::zarn_string& path, const file_system_calls& calls) {
  zarn::zarn_string current = absoluteForWalk(path, calls);
  struct stat status;
  if (current.empty() || calls.stat(current.c_str(), &status) != 0) {
    return current;
  }
  const dev_t device = status.st_dev;
  while (current != "/") {
    zarn::zarn_string parent = dirname(current.c_str());
    if (parent == current || calls.stat(parent.c_str(), &status) != 0 || status.st_dev != device) {
      return current;
    }
    current = parent;
  }
  return current;
}

}  // namespace _directory_detail

namespace directory {

zarn::zarn_string baseName(const zarn::zarn_string& path) {
  zarn::zarn_string copy = writableCopy(path.c_str());
  return zarn::zarn_string(basename(&copy[0]));
}

zarn::zarn_string currentWorkingDirectory() {
  return _directory_detail::currentWorkingDirectory(systemFileSystemCalls());
}

zarn::zarn_string findMountPoint(const zarn::zarn_string& path) {
  return _directory_detail::findMountPoint(path, systemFileSystemCalls());
}

zarn::zarn_string resolveLink(const zarn::zarn_string& path) {
  return _directory_detail::resolveLink(path, systemFileSystemCalls());
}

}  // namespace directory

}  // namespace bex
