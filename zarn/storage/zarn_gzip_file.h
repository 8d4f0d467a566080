#pragma once

#include <zlib.h>

#include <cstdint>

#include "toolkit/util/zarn_string.h"

namespace zarn {

// A handle on one gzip file (RFC 1952, as zlib writes it) whose descriptor is opened through the file
// operations. Mode strings are zlib's ("wb6", "rb"). One thread at a time.
class zarn_gzip_file {
 public:
  zarn_gzip_file() = default;
  ~zarn_gzip_file();
  zarn_gzip_file(const zarn_gzip_file&) = delete;
  zarn_gzip_file& operator=(const zarn_gzip_file&) = delete;

  // Creates the file under a temporary name and renames it into place (the path is not stored).
  bool create(const zarn_string& path, int flags, const char* mode);
  bool open(const zarn_string& path, int flags, const char* mode);
  // Wraps a duplicate of the caller's descriptor, which stays the caller's.
  bool open(int fd, const char* mode);
  // Advises the kernel to drop the file's cached pages, then closes the handle and its descriptor.
  // Returns gzclose's result (Z_OK when the last data reached the file); Z_OK when nothing was open.
  int close();

  // The uncompressed length in the gzip trailer (modulo 2^32, of the last member); 0 when the file cannot
  // be read or is shorter than 4 bytes.
  std::uint32_t fileByteCount() const;

  // The error number of the last failed create or open (0 when it opened the file but zlib refused it).
  int openError() const { return _openError; }
  gzFile handle() const { return _handle; }
  int descriptor() const { return _descriptor; }

 private:
  // Wraps the descriptor held, when there is one; on failure closes it.
  bool _open(const char* mode);

  zarn_string _path;
  gzFile _handle = nullptr;
  int _descriptor = -1;
  int _openError = 0;
};

}  // namespace zarn
