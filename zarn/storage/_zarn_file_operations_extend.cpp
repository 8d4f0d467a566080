#include <algorithm>

#include "toolkit/errors/errors.h"
#include "toolkit/util/ostr_stream.h"
#include "zarn/core/zarn_thread_monitor.h"
#include "zarn/storage/_zarn_file_operations_impl.h"
#include "zarn/storage/_zarn_file_operations_log.h"
#include "zarn/storage/_zarn_file_operations_retry.h"

namespace zarn::_zarn_file_operations_detail {

namespace {

constexpr unsigned long kExtensionWriteByteCount = 4096;

void logExtendStart(const zarn_string& name, int fd, unsigned long size, unsigned long bytes) {
  bex::string_ostr_stream text(256);
  text << "ZARN file extension started:"
       << "\nfile info:"
       << "\n filename       = " << name << "\n fd             = " << fd << "\n file size      = " << size
       << size_suffix(size) << "\n extend request = " << bytes << size_suffix(bytes);
  bex::zarn_logger::log(bex::errors::E2C0009(text.asString()));
}

void logExtendComplete(const zarn_string& name, int fd, unsigned long size, unsigned long bytes, double seconds) {
  bex::string_ostr_stream text(320);
  text << "ZARN file extension completed:"
       << "\nfile info:"
       << "\n filename          = " << name << "\n fd                = " << fd << "\n extend offset     = " << size
       << size_suffix(size) << "\n extend byte count = " << bytes << size_suffix(bytes)
       << "\n file size         = " << size + bytes << size_suffix(size + bytes) << "\n elapsed time      = " << seconds
       << " secs";
  bex::zarn_logger::log(bex::errors::E2C0010(text.asString()));
}

}  // namespace

int _zarn_file_operations_impl::syncExtend(const zarn_string& name, int fd, unsigned long bytes) {
  unsigned long size = 0;
  const int error = fileByteCount(fd, size);
  return error != 0 ? error : _syncExtend(name, fd, size, bytes);
}

int _zarn_file_operations_impl::syncExtendTo(const zarn_string& name, int fd, unsigned long newSize) {
  unsigned long size = 0;
  const int error = fileByteCount(fd, size);
  if (error != 0) return error;
  if (size > newSize) return -1;
  if (size == newSize) return 0;
  return _syncExtend(name, fd, size, newSize - size);
}

// One write of zeros ending at the new end makes the file that long; the space before it stays a hole. The
// write never starts before the old end, so an extension smaller than the write keeps the data in place.
int _zarn_file_operations_impl::_syncExtend(const zarn_string& name, int fd, unsigned long size, unsigned long bytes) {
  logExtendStart(name, fd, size, bytes);
  const file_calls& calls = installedFileCalls();
  const retry_pace pace(calls);
  const unsigned long writeBytes = std::min(bytes, kExtensionWriteByteCount);
  const unsigned long offset = size + bytes - writeBytes;
  for (;;) {
    zarn_thread_monitor::pingCurrentThread();
    int error = 0;
    const long written = _pwrite(fd, _zeroPage.memory(), writeBytes, offset, error);
    const double elapsed = pace.elapsed();
    if (written >= 0 && static_cast<unsigned long>(written) == writeBytes) {
      logExtendComplete(name, fd, size, bytes, elapsed);
      return 0;
    }
    if (!isRetryable(error) && elapsed >= kGiveUpAfterSeconds) return error;
    pace.pause(elapsed);
  }
}

}  // namespace zarn::_zarn_file_operations_detail
