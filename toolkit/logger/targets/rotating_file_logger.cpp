#include "toolkit/logger/targets/rotating_file_logger.h"

#include <cerrno>
#include <cstdio>
#include <utility>

#include "toolkit/util/directory.h"
#include "toolkit/util/string_utils.h"

namespace bex::_file_logger_detail {

rotating_file_logger::rotating_file_logger(const target_settings& settings, const char* defaultMask,
                                           const char* defaultMaskWithThreshold, const file_target_clock& clock)
    : rotating_file_logger(settings, readFileTargetSettings(settings, defaultMask, defaultMaskWithThreshold), clock) {}

rotating_file_logger::rotating_file_logger(const target_settings& settings, file_target_settings files,
                                           const file_target_clock& clock)
    : _fileNameMask(std::move(files.fileNameMask)), _rotationThreshold(files.rotationThreshold), _clocks(clock) {
  _commonInit(settings);
}

bool rotating_file_logger::init() { return _openNextFile(); }

void rotating_file_logger::shutdown() {
  if (!_isOpen()) return;
  _setBytes(0);
  _close();
}

zarn::zarn_string rotating_file_logger::constructFileName() const {
  return expandFileNamePattern(_fileNameMask, _rotationCount.load(std::memory_order_relaxed), _clocks.wallSeconds());
}

bool rotating_file_logger::_openNextFile() {
  const zarn::zarn_string name = constructFileName();
  int directoryError = 0;
  // A directory that cannot be made shows as a failed open below.
  directory::createHierarchy(_directory_detail::dirname(name.c_str()), directoryError);

  bool opened;
  if (name == _fileName && _rotationCount.load(std::memory_order_relaxed) != 0) {
    if (_isOpen()) _setBytes(0);
    _reopenTruncated(name.c_str());
    opened = _isOpen();
  } else {
    opened = _openAppending(name.c_str());
    if (opened) {
      std::lock_guard<std::mutex> hold(_fileNameLock);
      _fileName = name;
    }
  }
  const int openError = errno;
  _rotationCount.fetch_add(1, std::memory_order_relaxed);
  _setBytes(_position());

  if (opened) {
    _openFailing = false;
  } else {
    _noteOpenFailure(name, openError);
  }
  return opened;
}

void rotating_file_logger::_noteOpenFailure(const zarn::zarn_string& name, int error) {
  _openFailedTime = _clocks.monotonicSeconds();
  if (_openFailing) return;
  _openFailing = true;
  char reason[256];
  string_utils::strerror(reason, sizeof(reason), error);
  if (_isOpen()) {
    std::fprintf(stderr, "Warning: log file [%s] could not be opened: %s; still writing to [%s].\n\n", name.c_str(),
                 reason, _fileName.c_str());
  } else {
    std::fprintf(stderr, "Warning: log file [%s] could not be opened: %s.\n\n", name.c_str(), reason);
  }
}

bool rotating_file_logger::_prepareToWrite() {
  while (_bytes() > _rotationThreshold || !_isOpen()) {
    if (_openFailing && _clocks.monotonicSeconds() - _openFailedTime < open_retry_seconds) break;
    if (!_openNextFile()) break;
  }
  return _isOpen();
}

bool rotating_file_logger::getFileLoggerInfo(file_logging_info& info) {
  _fillLoggingInfo(info, _bytes());
  info.file_name_mask = _fileNameMask;
  {
    std::lock_guard<std::mutex> hold(_fileNameLock);
    info.file_name = _fileName;
  }
  info.rotation_threshold = _rotationThreshold;
  info.rotation = _rotationCount.load(std::memory_order_relaxed);
  return true;
}

}  // namespace bex::_file_logger_detail
