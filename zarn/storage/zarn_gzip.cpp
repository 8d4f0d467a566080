#include "zarn/storage/zarn_gzip.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "toolkit/memory/page_aligned_memory.h"
#include "zarn/core/zarn_thread_monitor.h"
#include "zarn/storage/zarn_file_operations.h"
#include "zarn/storage/zarn_gzip_file.h"

namespace zarn::zarn_gzip {

namespace {

constexpr unsigned long kRetryCount = 5;
constexpr std::uint64_t kBufferPages = 16;
constexpr unsigned int kMemoryChunkByteCount = 262144;
constexpr int kDestinationFlags = O_RDWR | O_CREAT | O_NOATIME;
constexpr const char* kWriteMode = "wb6";
constexpr int kCancelled = EPERM;

// The error of a failed step; EIO when the step left no error number behind.
int lastError() { return errno != 0 ? errno : EIO; }

// One compression: the source descriptor, the destination and the buffer. Whatever way the compression
// ends, the guard closes both files; unless `succeed` confirmed the destination, it removes it.
class gzip_transaction {
 public:
  gzip_transaction() : _buffer(kBufferPages) {}
  ~gzip_transaction() {
    const bool failed = _output.close() != Z_OK || !_succeeded;
    if (_source >= 0) zarn_file_operations::close(_source);
    if (failed && !_destination.empty()) zarn_file_operations::unlink(_destination, kRetryCount, {});
  }
  gzip_transaction(const gzip_transaction&) = delete;
  gzip_transaction& operator=(const gzip_transaction&) = delete;

  // 0, or the error of opening the source.
  int openSource(const zarn_string& source) {
    const open_result opened = zarn_file_operations::open(source, O_RDONLY, kRetryCount, {});
    _source = opened.fd;
    return opened.fd < 0 ? opened.error : 0;
  }

  // 0, or the error of creating the destination.
  int createDestination(const zarn_string& destination, unsigned int zlibBufferByteCount) {
    const bool created = _output.create(destination, kDestinationFlags, kWriteMode);
    // A file that was made but that zlib refused is ours to remove; an existing one never is.
    if (_output.openError() == 0) _destination = destination;
    if (!created) return _output.openError() != 0 ? _output.openError() : EIO;
    gzbuffer(_output.handle(), zlibBufferByteCount);
    return 0;
  }

  // False when the caller's predicate cancels; advances the thread's progress first.
  static bool keepGoing(const keep_going_predicate& predicate) {
    zarn_thread_monitor::pingCurrentThread();
    return !predicate || predicate();
  }

  // 0, or the error of the write that failed.
  int write(const char* data, std::uint64_t length) {
    while (length > 0) {
      errno = 0;
      const int written = gzwrite(_output.handle(), data, static_cast<unsigned int>(length));
      if (written <= 0) return lastError();
      data += written;
      length -= static_cast<std::uint64_t>(written);
    }
    return 0;
  }

  // Closes the destination: 0 when its last bytes reached the file, else the error (the guard then
  // removes it).
  int succeed() {
    errno = 0;
    if (_output.close() != Z_OK) return lastError();
    _succeeded = true;
    return 0;
  }

  int source() const { return _source; }
  char* buffer() const { return static_cast<char*>(_buffer.memory()); }
  std::uint64_t bufferByteCount() const { return _buffer.byteCount(); }

 private:
  zarn_string _destination;
  int _source = -1;
  zarn_gzip_file _output;
  bex::page_aligned_memory _buffer;
  bool _succeeded = false;
};

// A read of the source, repeated while it is interrupted.
long readSource(int fd, char* buffer, std::uint64_t size) {
  for (;;) {
    const long n = ::read(fd, buffer, size);
    if (n >= 0 || (errno != EINTR && errno != EAGAIN)) return n;
  }
}

}  // namespace

int gzip(const zarn_string& source, const zarn_string& destination, const keep_going_predicate& keepGoing) {
  gzip_transaction transaction;
  int error = transaction.openSource(source);
  if (error != 0) return error;
  error = transaction.createDestination(destination, static_cast<unsigned int>(transaction.bufferByteCount()));
  if (error != 0) return error;
  for (;;) {
    if (!gzip_transaction::keepGoing(keepGoing)) return kCancelled;
    const long n = readSource(transaction.source(), transaction.buffer(), transaction.bufferByteCount());
    if (n < 0) return lastError();
    if (n == 0) return transaction.succeed();
    error = transaction.write(transaction.buffer(), static_cast<std::uint64_t>(n));
    if (error != 0) return error;
  }
}

int gzip(const zarn_string&, const char* data, std::uint64_t length, const zarn_string& destination,
         const keep_going_predicate& keepGoing) {
  gzip_transaction transaction;
  int error = transaction.createDestination(destination, kMemoryChunkByteCount);
  if (error != 0) return error;
  for (std::uint64_t offset = 0; offset < length;) {
    if (!gzip_transaction::keepGoing(keepGoing)) return kCancelled;
    const std::uint64_t chunk = std::min<std::uint64_t>(length - offset, kMemoryChunkByteCount);
    error = transaction.write(data + offset, chunk);
    if (error != 0) return error;
    offset += chunk;
  }
  return transaction.succeed();
}

}  // namespace zarn::zarn_gzip
