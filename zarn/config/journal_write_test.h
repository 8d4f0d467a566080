#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "toolkit/util/zarn_string.h"

namespace zarn::zarn_config {

// The system calls of the journal directories' start-up write test, as a table so that tests can make a
// device refuse writes (full, not permitted, no direct I/O) in ways a test process cannot cause.
struct journal_write_calls {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*pwrite)(int fd, const void* buffer, std::size_t count, off_t offset);
  int (*close)(int fd);
  int (*unlink)(const char* path);
};

// The system's own calls.
const journal_write_calls& systemJournalWriteCalls();

// Puts `replacement` in force for its lifetime, then the calls that were in force before it. For tests.
class scoped_journal_write_calls {
 public:
  explicit scoped_journal_write_calls(const journal_write_calls& replacement);
  ~scoped_journal_write_calls();
  scoped_journal_write_calls(const scoped_journal_write_calls&) = delete;
  scoped_journal_write_calls& operator=(const scoped_journal_write_calls&) = delete;

 private:
  const journal_write_calls* _previous;
};

// What the write test found. A directory passes when it opened and both test writes took whole.
struct journal_write_result {
  // The error number of a failed open; 0 when the file opened.
  int openError = 0;
  bool written = false;
  // The error number of the last failed write; 0 when none failed.
  int writeError = 0;
  // When the test writes did not take, the smallest probed size (1024 to 16384 bytes) that did; 0 for none.
  std::uint64_t granularity = 0;
};

// Writes 4096 bytes at offset 0 and 8192 at 4096 to "<directory>/.zarn_startup_validation.<pid>.tmp", opened
// for synchronous writes without access-time updates, and direct I/O when `direct`. When they do not take
// (and the device is neither full nor refusing), probes the write granularity. The file is always removed.
journal_write_result testJournalWrites(const zarn_string& directory, bool direct);

// The journal archive directory's start-up test: 4096 bytes written at offset 0 of the same test file, opened
// without synchronous or direct writes; true when they took whole. An empty directory fails.
bool archiveDirectoryWritable(const zarn_string& directory);

}  // namespace zarn::zarn_config
