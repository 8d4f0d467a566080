#include <fcntl.h>

#include "toolkit/errors/errors.h"
#include "toolkit/memory/page_aligned_memory.h"
#include "toolkit/util/system/system.h"
#include "zarn/storage/_zarn_file_operations_impl.h"
#include "zarn/storage/_zarn_file_operations_log.h"
#include "zarn/storage/_zarn_file_operations_retry.h"
#include "zarn/storage/unlink_transaction.h"

namespace zarn::_zarn_file_operations_detail {

namespace {

constexpr unsigned long kCopyOpenRetryCount = 5;
constexpr unsigned int kSourceOpenMode = 0664;
constexpr std::uint64_t kCopyBufferPages = 8;
constexpr mode_t kPermissionBits = 07777;
// sendfile cannot write to a regular file before this kernel.
constexpr bex::system::version_info kFirstSendfileToFileKernel{2, 6, 33, 0};

bool isSendfileToFileSupported() { return bex::system::kernelVersion() >= kFirstSendfileToFileKernel; }

// The two ends of one copy attempt: the source opened read-only with its status, the destination opened
// for writing (created with the source's permission bits, emptied when it exists). Closes what it opened.
class copy_files {
 public:
  copy_files(_zarn_file_operations_impl& operations, const zarn_string& from, const zarn_string& to) {
    source = operations.open(from, O_RDONLY, kSourceOpenMode, kCopyOpenRetryCount, {}).fd;
    if (source < 0 || installedFileCalls().fstat(source, &status) != 0) return;
    destination = operations
                      .open(to, O_WRONLY | O_CREAT | O_TRUNC,
                            static_cast<unsigned int>(status.st_mode & kPermissionBits), kCopyOpenRetryCount, {})
                      .fd;
  }
  ~copy_files() {
    if (destination >= 0) installedFileCalls().close(destination);
    if (source >= 0) installedFileCalls().close(source);
  }
  copy_files(const copy_files&) = delete;
  copy_files& operator=(const copy_files&) = delete;

  bool isOpen() const { return destination >= 0; }
  unsigned long size() const { return static_cast<unsigned long>(status.st_size); }

  int source = -1;
  int destination = -1;
  struct stat status {};
};

}  // namespace

int _zarn_file_operations_impl::copy(const zarn_string& from, const zarn_string& to, unsigned long retryCount,
                                     const retry_predicate& predicate) {
  try {
    if (!isSendfileToFileSupported()) return _slowCopy(from, to, retryCount, predicate);
    for (unsigned long attempt = 0; attempt <= retryCount; ++attempt) {
      const copy_files files(*this, from, to);
      if (files.isOpen()) {
        {
          unlink_transaction removeDestination(to);
          off_t offset = 0;
          const long sent = installedFileCalls().sendfile(files.destination, files.source, &offset, files.size());
          if (sent >= 0 && static_cast<unsigned long>(sent) == files.size()) {
            removeDestination.commit();
            return 0;
          }
        }
        return _slowCopy(from, to, retryCount, predicate);
      }
      if (attempt < retryCount && isRetryRefused(predicate)) return -1;
    }
    return -1;
  } catch (...) {
    logException();
    return -1;
  }
}

int _zarn_file_operations_impl::_slowCopy(const zarn_string& from, const zarn_string& to, unsigned long retryCount,
                                          const retry_predicate& predicate) {
  try {
    bex::page_aligned_memory buffer(kCopyBufferPages);
    for (unsigned long attempt = 0; attempt <= retryCount; ++attempt) {
      const copy_files files(*this, from, to);
      if (files.isOpen()) {
        unlink_transaction removeDestination(to);
        const unsigned long size = files.size();
        for (unsigned long copied = 0; copied < size;) {
          int error = 0;
          const long read = _read(files.source, buffer.memory(), buffer.byteCount(), retryCount, error);
          if (read <= 0) {
            // A source that shrank ends the copy as a failed read.
            if (read == 0) error = ENODATA;
            bex::zarn_logger::log(bex::errors::E2C0019(from, to, size, read, bex::error::strerror(error)));
            return error;
          }
          const long written =
              _write(files.destination, buffer.memory(), static_cast<unsigned long>(read), retryCount, error);
          if (written != read) {
            bex::zarn_logger::log(bex::errors::E2C0020(from, to, size, written, bex::error::strerror(error)));
            return error != 0 ? error : -1;
          }
          copied += static_cast<unsigned long>(written);
          if (copied > size) return -1;  // the source grew while it was copied
        }
        removeDestination.commit();
        return 0;
      }
      if (attempt < retryCount && isRetryRefused(predicate)) return -1;
    }
    return -1;
  } catch (...) {
    logException();
    return -1;
  }
}

long _zarn_file_operations_impl::_read(int fd, void* buffer, unsigned long size, unsigned long retryCount, int& error) {
  for (unsigned long retries = 0;; ++retries) {
    const long n = installedFileCalls().read(fd, buffer, size);
    if (n >= 0) return n;
    error = errno;
    if (!isRetryable(error) || retries >= retryCount || isShutdown()) return -1;
  }
}

long _zarn_file_operations_impl::_write(int fd, const void* buffer, unsigned long size, unsigned long retryCount,
                                        int& error) {
  for (unsigned long retries = 0;; ++retries) {
    const long n = installedFileCalls().write(fd, buffer, size);
    if (n > 0) return n;
    if (n < 0) error = errno;
    if ((n < 0 && !isRetryable(error)) || retries >= retryCount || isShutdown()) return n;
  }
}

}  // namespace zarn::_zarn_file_operations_detail
