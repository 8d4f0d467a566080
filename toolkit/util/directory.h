#pragma once

#include <sys/types.h>

#include <cstdint>

#include "toolkit/util/file_system_calls.h"
#include "toolkit/util/zarn_string.h"

// Path and directory functions for the components that keep files (log targets, journals, statistics,
// the command-line tools). They keep no state, work on their own copies of the path, and may be called
// from any thread at once. Failure is an empty result, or false with the error number, never an exception
// or a log line.
//
// `_directory_detail::dirname`, `_directory_detail::absolute` and `directory::createHierarchy` are
// exported to the plug-ins with these exact argument lists.
namespace bex {

namespace directory {

// Directories are made readable by the owner's group and by nobody else (before the umask).
inline constexpr mode_t kDirectoryMode = 0750;

// The POSIX basename of the path ("/a/b/" gives "b").
zarn::zarn_string baseName(const zarn::zarn_string& path);

// The working directory; empty when it cannot be read.
zarn::zarn_string currentWorkingDirectory();

// The directory at which the file system holding the path is mounted. A relative path is taken from the
// working directory; a path that cannot be examined comes back as its absolute form.
zarn::zarn_string findMountPoint(const zarn::zarn_string& path);

// The target of a symbolic link (cut to 2048 bytes); empty when the path is not a link.
zarn::zarn_string resolveLink(const zarn::zarn_string& path);

// True when the path exists or was made (a concurrent creator's EEXIST counts as made); otherwise false
// with errno in `error`.
bool createDirectory(const zarn::zarn_string& path, int& error);

// Makes the path and every missing directory above it. Only letters, digits, "_", "-", "." and "/" are
// accepted: any other character gives EINVAL before anything is made. Creators racing on overlapping
// paths all succeed. A path that exists as something other than a directory counts as present; creating
// below it fails with mkdir's error (ENOTDIR).
bool createHierarchy(const zarn::zarn_string& path, int& error);

// Bytes that unprivileged users may still write on the file system holding the path; 0 when it cannot be
// asked. An interrupted or failing (EINTR, EIO) statvfs is tried up to 10 times in all.
std::uint64_t getFreeSpace(const zarn::zarn_string& path);

}  // namespace directory

namespace _directory_detail {

// The POSIX dirname of the path ("/a/b" gives "/a", "a" gives ".").
zarn::zarn_string dirname(const char* path);

// The path made absolute against the working directory: a path shorter than 2 characters or starting with
// "/" comes back unchanged, "./x" becomes "<cwd>/x", any other "<cwd>/<path>". Empty when the working
// directory is needed and cannot be read.
zarn::zarn_string absolute(const char* path, unsigned long length);

// The functions of `bex::directory`, working through the given calls.
zarn::zarn_string absolute(const char* path, unsigned long length, const file_system_calls& calls);
zarn::zarn_string currentWorkingDirectory(const file_system_calls& calls);
zarn::zarn_string findMountPoint(const zarn::zarn_string& path, const file_system_calls& calls);
zarn::zarn_string resolveLink(const zarn::zarn_string& path, const file_system_calls& calls);
bool createDirectory(const zarn::zarn_string& path, int& error, const file_system_calls& calls);
bool createHierarchy(const zarn::zarn_string& path, int& error, const file_system_calls& calls);
std::uint64_t getFreeSpace(const zarn::zarn_string& path, const file_system_calls& calls);

}  // namespace _directory_detail

}  // namespace bex
