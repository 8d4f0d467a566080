#pragma once

#include <sys/types.h>

#include <cstdint>

namespace bex {

namespace _file_sync_detail {

// The system library's sync_file_range, looked up by name because not every library has it.
using sync_file_range_function = int (*)(int fd, off64_t offset, off64_t byteCount, unsigned int flags);

// What `file_sync` keeps for the process: the sync_file_range it found, or null to fall back to fdatasync.
class _file_sync_impl {
 public:
  // Looks sync_file_range up in the default search scope.
  _file_sync_impl() noexcept;
  explicit _file_sync_impl(sync_file_range_function syncFileRange) noexcept : _syncFileRange(syncFileRange) {}

  // sync_file_range(fd, offset, byteCount, flags), or fdatasync(fd) of the whole file without it. The
  // call's result: 0, or -1 with errno set.
  int sync(int fd, off64_t offset, off64_t byteCount, unsigned int flags) const noexcept;

  bool hasSyncFileRange() const noexcept { return _syncFileRange != nullptr; }

 private:
  sync_file_range_function _syncFileRange;
};

}  // namespace _file_sync_detail

// Forces written ranges of a file to disk; the transaction log syncs its journal data and metadata
// through it. An engine module: the engine calls `init` with the other components, after which any number
// of threads may call `sync` at once without a lock. The implementation lives until process exit.
class file_sync {
 public:
  // Waits for writeback already under way on the range, starts writeback of its dirty pages and waits
  // for that to finish (SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER).
  static constexpr unsigned int kDefaultFlags = 7;

  // Creates the implementation once; safe under concurrent callers.
  static void init();
  // True when the implementation exists.
  static bool start();
  static void shutdown() {}
  static void terminate() {}

  // Syncs [offset, offset + byteCount) of fd with the default flags; 0, or -1 with errno set. Without
  // sync_file_range in the system library the whole file is synced with fdatasync.
  static int sync(int fd, off64_t offset, off64_t byteCount);
  // The same with the caller's sync_file_range flags (ignored by the fdatasync fallback).
  static int sync(int fd, off64_t offset, off64_t byteCount, unsigned int flags);
};

}  // namespace bex
