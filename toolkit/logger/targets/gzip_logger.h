#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>

#include "toolkit/logger/targets/file_target_clock.h"
#include "toolkit/logger/targets/rotating_file_logger.h"

namespace bex {

namespace gzip_logger {

// The target of the Protocol "gzip", built from "RotationThreshold",
// "FileName" and the common settings. No file is opened before `init`.
_zarn_logger_detail::logger_pointer factory(target_settings& settings);

}  // namespace gzip_logger

namespace _gzip_logger_detail {

// Writes lines into gzip-compressed files through zlib; names and rotation
// as the file target has them (rotating_file_logger), with the default
// patterns "%Y-%m-%dT%H:%M:%S.log.gz" and "%Y-%m-%dT%H:%M:%S-%n.log.gz".
//
// A new name is appended to as a further gzip member, which gzip readers
// read on as one stream. The size that the threshold is measured against is
// the compressed file on disk, so it lags by what zlib still buffers. Each
// flush is a sync flush: everything written so far can be decompressed while
// the file is still open. Write errors, a full disk included, are not
// detected.
class gzip_logger_impl final : public _file_logger_detail::rotating_file_logger {
 public:
  explicit gzip_logger_impl(target_settings& settings, const _file_logger_detail::file_target_clock& clock =
                                                           _file_logger_detail::systemFileTargetClock());
  // Closes a stream that shutdown did not, so that the file gets its trailer.
  ~gzip_logger_impl() override;

  void log(const error_id& id, const char* text, std::size_t length) override;
  void flush() override;

 protected:
  bool _isOpen() const override { return _file != nullptr; }
  bool _openAppending(const char* name) override;
  void _reopenTruncated(const char* name) override;
  // The uncompressed position: 0 for a stream just opened.
  std::uint64_t _position() const override;
  void _close() override;

 private:
  gzFile _file = nullptr;
};

}  // namespace _gzip_logger_detail

}  // namespace bex
