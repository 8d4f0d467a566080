#include "toolkit/logger/stderr_writer.h"

#include <unistd.h>

#include <cerrno>

namespace bex::_zarn_logger_detail {

void writeToStderr(const void* data, std::size_t length) {
  const char* next = static_cast<const char*>(data);
  while (length > 0) {
    const ssize_t written = ::write(STDERR_FILENO, next, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    next += written;
    length -= std::size_t(written);
  }
}

}  // namespace bex::_zarn_logger_detail
