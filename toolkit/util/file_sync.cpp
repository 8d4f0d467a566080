#include "toolkit/util/file_sync.h"

#include <dlfcn.h>
#include <unistd.h>

#include "toolkit/util/system/init_once.h"

namespace bex {

namespace _file_sync_detail {

_file_sync_impl::_file_sync_impl() noexcept
    : _syncFileRange(reinterpret_cast<sync_file_range_function>(::dlsym(RTLD_DEFAULT, "sync_file_range"))) {}

int _file_sync_impl::sync(int fd, off64_t offset, off64_t byteCount, unsigned int flags) const noexcept {
  if (_syncFileRange != nullptr) {
    return _syncFileRange(fd, offset, byteCount, flags);
  }
  return ::fdatasync(fd);
}

}  // namespace _file_sync_detail

namespace {

constinit system::init_once<_file_sync_detail::_file_sync_impl> g_fileSync;

// Syncing before `init` would find no implementation; creating it on the spot costs nothing once it
// exists (one load) and keeps a caller that skipped `init` from crashing.
const _file_sync_detail::_file_sync_impl& implementation() { return g_fileSync.create(); }

}  // namespace

void file_sync::init() { g_fileSync.create(); }

bool file_sync::start() { return g_fileSync.get() != nullptr; }

int file_sync::sync(int fd, off64_t offset, off64_t byteCount) {
  return implementation().sync(fd, offset, byteCount, kDefaultFlags);
}

int file_sync::sync(int fd, off64_t offset, off64_t byteCount, unsigned int flags) {
  return implementation().sync(fd, offset, byteCount, flags);
}

}  // namespace bex
