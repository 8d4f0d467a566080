#include "zarn/config/config_file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "toolkit/util/system/strerror.h"
#include "zarn/config/zarn_config.h"
#include "zarn/storage/zarn_file_operations.h"

namespace zarn::_zarn_config_detail {

namespace {

constexpr unsigned long kOpenRetries = 5;
constexpr unsigned long kBlockSize = 4096;

const char* kindName(config_file_kind kind) {
  return kind == config_file_kind::configuration ? "configuration file" : "include file";
}

zarn_string quoted(const char* before, config_file_kind kind, const zarn_string& path) {
  return before + zarn_string(kindName(kind)) + " '" + path + "'";
}

bool isRegularFile(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

// Reads `size` bytes into `text`; false after reporting an early end or a failed read.
bool readBlocks(int fd, const zarn_string& path, config_file_kind kind, unsigned long size, zarn_string& text) {
  text.resize(size);
  char* out = size == 0 ? nullptr : &text[0];
  for (unsigned long offset = 0; offset < size;) {
    const long n = zarn_file_operations::pread(fd, out + offset, std::min(kBlockSize, size - offset), offset);
    if (n > 0) {
      offset += static_cast<unsigned long>(n);
      continue;
    }
    const int error = errno;
    if (n < 0) {
      zarn_config::error(quoted("Unable to read ", kind, path) + " (" + bex::error::strerror(error) + ").");
    } else if (kind == config_file_kind::configuration) {
      zarn_config::error(quoted("Unexpected EOF while reading ", kind, path) + ".");
    } else {
      zarn_config::error(quoted("Unexpected EOF while reading ", kind, path) + " (" + bex::error::strerror(error) +
                         ").");
    }
    return false;
  }
  return true;
}

}  // namespace

bool readConfigFile(const zarn_string& path, config_file_kind kind, zarn_string& text) {
  const open_result opened = zarn_file_operations::open(path, O_RDONLY, kOpenRetries, {});
  if (opened.fd < 0) {
    zarn_config::error(quoted("The ", kind, path) + " could not be opened (" + bex::error::strerror(opened.error) +
                       ").");
    return false;
  }
  unsigned long size = 0;
  bool read = false;
  if (!isRegularFile(opened.fd)) {
    zarn_config::error(quoted("The ", kind, path) + " does not appear to be a valid file.");
  } else if (zarn_file_operations::fileByteCount(opened.fd, size) != 0) {
    zarn_config::error(quoted("Unable to get file size for ", kind, path) + ".");
  } else {
    read = readBlocks(opened.fd, path, kind, size, text);
  }
  zarn_file_operations::close(opened.fd);
  return read;
}

}  // namespace zarn::_zarn_config_detail
