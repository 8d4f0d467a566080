#include "toolkit/logger/targets/gzip_logger.h"

namespace bex {

namespace _gzip_logger_detail {

gzip_logger_impl::gzip_logger_impl(target_settings& settings, const _file_logger_detail::file_target_clock& clock)
    : rotating_file_logger(settings, "%Y-%m-%dT%H:%M:%S.log.gz", "%Y-%m-%dT%H:%M:%S-%n.log.gz", clock) {}

gzip_logger_impl::~gzip_logger_impl() {
  if (_file != nullptr) _close();
}

void gzip_logger_impl::log(const error_id& id, const char* text, std::size_t length) {
  if (!passesFilter(id)) return;
  if ((_file == nullptr || !_withinThreshold()) && !_prepareToWrite()) return;
  gzwrite(_file, text, unsigned(length));
  const z_off_t onDisk = gzoffset(_file);
  _setBytes(onDisk > 0 ? std::uint64_t(onDisk) : 0);
}

void gzip_logger_impl::flush() {
  if (_file != nullptr) gzflush(_file, Z_SYNC_FLUSH);
}

bool gzip_logger_impl::_openAppending(const char* name) {
  gzFile file = gzopen(name, "a");
  if (file == nullptr) return false;
  if (_file != nullptr) _close();
  _file = file;
  return true;
}

void gzip_logger_impl::_reopenTruncated(const char* name) {
  if (_file != nullptr) _close();
  _file = gzopen(name, "wb");
}

std::uint64_t gzip_logger_impl::_position() const {
  if (_file == nullptr) return 0;
  const z_off_t position = gztell(_file);
  return position > 0 ? std::uint64_t(position) : 0;
}

void gzip_logger_impl::_close() {
  // gzclose compresses what is left and writes the trailer; like a failed
  // write, a failure here is not detected.
  gzclose(_file);
  _file = nullptr;
}

}  // namespace _gzip_logger_detail

namespace gzip_logger {

_zarn_logger_detail::logger_pointer factory(target_settings& settings) {
  return _zarn_logger_detail::makeTarget<_gzip_logger_detail::gzip_logger_impl>(settings);
}

}  // namespace gzip_logger

}  // namespace bex
