#include "toolkit/logger/targets/file_logger.h"

#include <stdio.h>

#include <cerrno>

#include "toolkit/util/directory.h"

namespace bex {

namespace _file_logger_detail {

// Only the thread that writes the lines ever touches a target's stream, so
// the per-line calls skip the stream's lock.
const file_stream_calls& systemFileStreamCalls() {
  static constexpr file_stream_calls calls{
      [](const void* data, std::size_t size, std::size_t count, std::FILE* stream) {
        return ::fwrite_unlocked(data, size, count, stream);
      },
      [](std::FILE* stream) { return std::fflush(stream); },
      [](std::FILE* stream) { return ::ferror_unlocked(stream); },
      [](const zarn::zarn_string& path) { return directory::getFreeSpace(path); },
  };
  return calls;
}

file_logger_impl::file_logger_impl(target_settings& settings, const file_target_clock& clock,
                                   const file_stream_calls& calls)
    : rotating_file_logger(settings, "%Y-%m-%dT%H:%M:%S.log", "%Y-%m-%dT%H:%M:%S-%n.log", clock), _calls(calls) {}

file_logger_impl::~file_logger_impl() {
  if (_file != nullptr) _close();
}

void file_logger_impl::log(const error_id& id, const char* text, std::size_t length) {
  if (!passesFilter(id)) return;
  if ((_file == nullptr || !_withinThreshold()) && !_prepareToWrite()) return;
  if (_diskFull && !_roomToWrite(length)) return;
  const std::size_t accepted = _calls.fwrite(text, 1, length, _file);
  const int error = errno;
  if (accepted < length && _calls.ferror(_file) != 0 && error == ENOSPC) _noteDiskFull();
  _setBytes(_bytes() + accepted);
}

void file_logger_impl::flush() {
  if (_file == nullptr) return;
  // Buffered lines meet a full disk here more often than in log.
  if (_calls.fflush(_file) != 0 && errno == ENOSPC) _noteDiskFull();
}

bool file_logger_impl::_roomToWrite(std::size_t length) {
  const std::int64_t now = _clock().monotonicSeconds();
  if (now - _diskFullTime <= disk_full_pause) return false;
  if (_calls.freeSpace(_currentFileName()) > length) {
    _diskFull = false;
    std::clearerr(_file);
    return true;
  }
  _diskFullTime = now;
  return false;
}

void file_logger_impl::_noteDiskFull() {
  _diskFull = true;
  _diskFullTime = _clock().monotonicSeconds();
}

bool file_logger_impl::_openAppending(const char* name) {
  std::FILE* file = std::fopen(name, "a");
  if (file == nullptr) return false;
  if (_file != nullptr) _close();
  _file = file;
  return true;
}

void file_logger_impl::_reopenTruncated(const char* name) {
  if (_file != nullptr) _close();
  _file = std::fopen(name, "w");
}

std::uint64_t file_logger_impl::_position() const {
  if (_file == nullptr) return 0;
  const long position = std::ftell(_file);
  return position > 0 ? std::uint64_t(position) : 0;
}

void file_logger_impl::_close() {
  // fclose flushes first. A failure has nowhere to be reported: this target
  // is where the logger's own reports go.
  std::fclose(_file);
  _file = nullptr;
}

}  // namespace _file_logger_detail

namespace file_logger {

_zarn_logger_detail::logger_pointer factory(target_settings& settings) {
  return _zarn_logger_detail::makeTarget<_file_logger_detail::file_logger_impl>(settings);
}

}  // namespace file_logger

}  // namespace bex
