#include <fcntl.h>

#include "toolkit/errors/errors.h"
#include "toolkit/util/directory.h"
#include "zarn/storage/_zarn_file_operations_impl.h"
#include "zarn/storage/_zarn_file_operations_log.h"
#include "zarn/storage/_zarn_file_operations_retry.h"
#include "zarn/storage/unlink_transaction.h"

namespace zarn::_zarn_file_operations_detail {

namespace {

constexpr unsigned int kCreationMode = 0664;

// Closes a descriptor when the scope ends.
class descriptor_guard {
 public:
  explicit descriptor_guard(int fd) : _fd(fd) {}
  ~descriptor_guard() { installedFileCalls().close(_fd); }
  descriptor_guard(const descriptor_guard&) = delete;
  descriptor_guard& operator=(const descriptor_guard&) = delete;

 private:
  int _fd;
};

}  // namespace

open_result _zarn_file_operations_impl::create(const zarn_string& path, int flags, unsigned long initialSize,
                                               const zarn_file_operations::prepare_function& prepare,
                                               unsigned long retryCount, const retry_predicate& predicate) {
  int error = 0;
  try {
    error = createDirectory(path);
    if (error != 0) return open_result{-1, error, path};
    struct stat status {};
    if (installedFileCalls().stat(path.c_str(), &status) == 0) {
      error = EEXIST;
      bex::zarn_logger::log(bex::errors::E2C0008(path, bex::error::strerror(error)));
      return open_result{-1, error, path};
    }
    return _createThroughTemporary(path, flags, initialSize, prepare, retryCount, predicate, error);
  } catch (...) {
    logException();
    return open_result{-1, error, path};
  }
}

open_result _zarn_file_operations_impl::_createThroughTemporary(const zarn_string& path, int flags,
                                                                unsigned long initialSize,
                                                                const zarn_file_operations::prepare_function& prepare,
                                                                unsigned long retryCount,
                                                                const retry_predicate& predicate, int& error) {
  const zarn_string temporaryPath = path + ".tmp";
  // A temporary file left by an earlier run is emptied, so none of its bytes reach the new file.
  const open_result temporary = open(temporaryPath, flags | O_CREAT | O_TRUNC, kCreationMode, retryCount, predicate);
  if (temporary.fd < 0) return temporary;
  const descriptor_guard closeTemporary(temporary.fd);
  unlink_transaction removeTemporary(temporaryPath);
  if (initialSize != 0) {
    error = syncExtendTo(path, temporary.fd, initialSize);
    if (error != 0) {
      bex::zarn_logger::log(bex::errors::E2C0007(path, temporaryPath, initialSize, bex::error::strerror(error)));
      return open_result{-1, error, path};
    }
  }
  if (prepare && !prepare(temporary.fd)) return open_result{-1, 0, path};
  error = rename(temporaryPath, path, retryCount, predicate);
  if (error != 0) return open_result{-1, error, path};
  removeTemporary.commit();
  return open(path, flags, kCreationMode, retryCount, predicate);
}

int _zarn_file_operations_impl::rename(const zarn_string& from, const zarn_string& to, unsigned long retryCount,
                                       const retry_predicate& predicate) {
  int result = 0;
  try {
    result = createDirectory(to);
    if (result != 0) return result;
    const file_calls& calls = installedFileCalls();
    if (calls.rename(from.c_str(), to.c_str()) == 0) return 0;
    result = errno;
    if (result == EXDEV) return _emulateRename(from, to, retryCount, predicate);
    if (retryCount == 0) return result;
    const zarn_string directory = bex::_directory_detail::dirname(from.c_str());
    retry_delay delay;
    for (unsigned long retries = 0;;) {
      if (isRetryRefused(predicate)) return result;
      const zarn_string errorText = bex::error::strerror(result);
      logWithDirectory(
          calls, directory,
          [&](const zarn_string& status) {
            bex::zarn_logger::log(bex::errors::E2C0003(from, to, directory, errorText, status));
          },
          [&](const zarn_string& statError) {
            bex::zarn_logger::log(bex::errors::E2C0004(from, to, directory, errorText, statError));
          });
      if (isShutdown()) return result;
      delay.sleep(calls);
      if (calls.rename(from.c_str(), to.c_str()) == 0) return 0;
      result = errno;
      if (++retries >= retryCount) return result;
    }
  } catch (...) {
    logException();
    return result;
  }
}

int _zarn_file_operations_impl::_emulateRename(const zarn_string& from, const zarn_string& to, unsigned long retryCount,
                                               const retry_predicate& predicate) {
  unlink_transaction removeSource(from);
  const int result = copy(from, to, retryCount, predicate);
  if (result != 0) removeSource.commit();
  return result;
}

}  // namespace zarn::_zarn_file_operations_detail
