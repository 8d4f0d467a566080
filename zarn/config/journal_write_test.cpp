#include "zarn/config/journal_write_test.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace zarn::zarn_config {

namespace {

constexpr std::size_t kAlignment = 4096;
constexpr std::size_t kBufferBytes = 16384;
constexpr std::size_t kFirstWriteBytes = 4096;
constexpr std::size_t kSecondWriteBytes = 8192;
constexpr std::size_t kFirstProbeBytes = 1024;
constexpr int kProbeSizes = 5;
constexpr mode_t kFileMode = 0664;

const journal_write_calls g_systemCalls{
    [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
    ::pwrite,
    ::close,
    ::unlink,
};
const journal_write_calls* g_calls = &g_systemCalls;

struct free_deleter {
  void operator()(char* buffer) const { std::free(buffer); }
};

// A full device or a refusal will not change with another size.
bool isRefusal(int error) { return error == ENOSPC || error == EPERM; }

// Writes `count` bytes at `offset`, again while interrupted; true when all of them were written. A failed
// call leaves its error number in `lastError`.
bool writeWhole(int fd, const char* buffer, std::size_t count, off_t offset, int& lastError) {
  for (;;) {
    const ssize_t written = g_calls->pwrite(fd, buffer, count, offset);
    if (written == static_cast<ssize_t>(count)) return true;
    if (written >= 0) return false;
    lastError = errno;
    if (lastError != EINTR) return false;
  }
}

// The smallest of 1024, 2048, ... 16384 bytes that a write takes whole, at offset 0 or at the size itself.
std::uint64_t probeGranularity(int fd, const char* buffer, int& lastError) {
  std::size_t size = kFirstProbeBytes;
  for (int probe = 0; probe < kProbeSizes; ++probe, size *= 2) {
    for (const off_t offset : {off_t{0}, static_cast<off_t>(size)}) {
      if (writeWhole(fd, buffer, size, offset, lastError)) return size;
      if (isRefusal(lastError)) return 0;
    }
  }
  return 0;
}

void writeTestData(int fd, journal_write_result& result) {
  const std::unique_ptr<char, free_deleter> buffer(static_cast<char*>(std::aligned_alloc(kAlignment, kBufferBytes)));
  if (buffer == nullptr) {
    result.writeError = ENOMEM;
    return;
  }
  std::memset(buffer.get(), 'A', kBufferBytes);
  result.written = writeWhole(fd, buffer.get(), kFirstWriteBytes, 0, result.writeError) &&
                   writeWhole(fd, buffer.get(), kSecondWriteBytes, kFirstWriteBytes, result.writeError);
  if (!result.written && !isRefusal(result.writeError)) {
    result.granularity = probeGranularity(fd, buffer.get(), result.writeError);
  }
}

// The test file of `directory`, named after this process.
std::string testFilePath(const zarn_string& directory) {
  return std::string(directory.c_str()) + "/.zarn_startup_validation." + std::to_string(::getpid()) + ".tmp";
}

}  // namespace

const journal_write_calls& systemJournalWriteCalls() { return g_systemCalls; }

scoped_journal_write_calls::scoped_journal_write_calls(const journal_write_calls& replacement) : _previous(g_calls) {
  g_calls = &replacement;
}

scoped_journal_write_calls::~scoped_journal_write_calls() { g_calls = _previous; }

journal_write_result testJournalWrites(const zarn_string& directory, bool direct) {
  const std::string path = testFilePath(directory);
  const int flags = O_RDWR | O_CREAT | O_SYNC | O_NOATIME | (direct ? O_DIRECT : 0);
  journal_write_result result;
  const int fd = g_calls->open(path.c_str(), flags, kFileMode);
  if (fd < 0) {
    result.openError = errno;
  } else {
    writeTestData(fd, result);
    g_calls->close(fd);
  }
  // Some file systems create the file before they refuse direct I/O, so it is removed either way.
  g_calls->unlink(path.c_str());
  return result;
}

bool archiveDirectoryWritable(const zarn_string& directory) {
  if (directory.empty()) return false;
  const std::string path = testFilePath(directory);
  const int fd = g_calls->open(path.c_str(), O_RDWR | O_CREAT | O_NOATIME, kFileMode);
  if (fd < 0) return false;
  char buffer[kFirstWriteBytes];
  std::memset(buffer, 'A', sizeof(buffer));
  int lastError = 0;
  const bool written = writeWhole(fd, buffer, sizeof(buffer), 0, lastError);
  g_calls->close(fd);
  g_calls->unlink(path.c_str());
  return written;
}

}  // namespace zarn::zarn_config
