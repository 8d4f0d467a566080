#include "zarn/storage/zarn_gzip_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "zarn/storage/zarn_file_operations.h"

namespace zarn {

namespace {
constexpr unsigned long kRetryCount = 5;
constexpr unsigned long kTrailerByteCount = 4;

std::uint32_t littleEndian(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::uint32_t trailerLength(int fd) {
  unsigned long size = 0;
  if (zarn_file_operations::fileByteCount(fd, size) != 0 || size < kTrailerByteCount) return 0;
  unsigned char trailer[kTrailerByteCount];
  if (zarn_file_operations::preadAll(fd, trailer, kTrailerByteCount, size - kTrailerByteCount) !=
      static_cast<long>(kTrailerByteCount)) {
    return 0;
  }
  return littleEndian(trailer);
}

}  // namespace

zarn_gzip_file::~zarn_gzip_file() { close(); }

bool zarn_gzip_file::create(const zarn_string& path, int flags, const char* mode) {
  close();
  const open_result created = zarn_file_operations::create(path, flags, kRetryCount, {});
  _descriptor = created.fd;
  _openError = created.error;
  return _open(mode);
}

bool zarn_gzip_file::open(const zarn_string& path, int flags, const char* mode) {
  close();
  _path = path;
  const open_result opened = zarn_file_operations::open(path, flags, kRetryCount, {});
  _descriptor = opened.fd;
  _openError = opened.error;
  return _open(mode);
}

bool zarn_gzip_file::open(int fd, const char* mode) {
  close();
  _descriptor = ::dup(fd);
  _openError = _descriptor < 0 ? errno : 0;
  return _open(mode);
}

bool zarn_gzip_file::_open(const char* mode) {
  if (_descriptor < 0) return false;
  _handle = gzdopen(_descriptor, mode);
  if (_handle == nullptr) {
    zarn_file_operations::close(_descriptor);
    _descriptor = -1;
  }
  return _handle != nullptr;
}

int zarn_gzip_file::close() {
  if (_descriptor < 0 || _handle == nullptr) return Z_OK;
  ::posix_fadvise(_descriptor, 0, 0, POSIX_FADV_DONTNEED);
  const int result = gzclose(_handle);
  _handle = nullptr;
  _descriptor = -1;
  return result;
}

std::uint32_t zarn_gzip_file::fileByteCount() const {
  if (_descriptor >= 0) return trailerLength(_descriptor);
  const int fd = zarn_file_operations::open(_path, O_RDONLY, kRetryCount, {}).fd;
  if (fd < 0) return 0;
  const std::uint32_t length = trailerLength(fd);
  zarn_file_operations::close(fd);
  return length;
}

}  // namespace zarn
