#include "toolkit/util/file_system_calls.h"

#include <unistd.h>

namespace bex {

namespace {

int systemStat(const char* path, struct stat* result) { return ::stat(path, result); }
int systemMkdir(const char* path, mode_t mode) { return ::mkdir(path, mode); }
int systemStatvfs(const char* path, struct statvfs* result) { return ::statvfs(path, result); }
char* systemGetcwd(char* buffer, std::size_t size) { return ::getcwd(buffer, size); }
ssize_t systemReadlink(const char* path, char* buffer, std::size_t size) { return ::readlink(path, buffer, size); }

constexpr file_system_calls kSystemCalls{&systemStat, &systemMkdir, &systemStatvfs, &systemGetcwd, &systemReadlink};

}  // namespace

const file_system_calls& systemFileSystemCalls() noexcept { return kSystemCalls; }

}  // namespace bex
