#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "toolkit/logger/targets/file_name_pattern.h"
#include "toolkit/logger/targets/file_target_clock.h"
#include "toolkit/logger/targets/log_target.h"
#include "toolkit/util/zarn_string.h"

namespace bex::_file_logger_detail {

// What the file and gzip-file targets share: the name pattern and rotation
// count, rotation on size and on request, and the information record. The
// kind of stream (stdio or zlib) is the derived target's.
//
// Opening the next file: the pattern is expanded for the current time and
// count and missing directories are created. A name equal to the current
// file's empties that file and starts it again; any other name is opened
// for appending, and only when that succeeds is the current file closed. The
// count grows with every attempt, successful or not.
//
// A file that cannot be opened never stalls the logging thread: the line
// goes to the current file, and the next attempt waits `open_retry_seconds`
// (a rotation request still tries at once). The first failure of a run is
// named on standard error.
class rotating_file_logger : public _zarn_logger_detail::logger {
 public:
  static constexpr std::int64_t open_retry_seconds = 1;

  // Opens the first file; false, after a warning on standard error, when
  // none could be opened.
  bool init() override;
  // Opens the next file.
  void rotate() override { _openNextFile(); }
  // Flushes and closes the file.
  void shutdown() override;
  bool getFileLoggerInfo(file_logging_info& info) override;

  // The file name for the current time and rotation count.
  zarn::zarn_string constructFileName() const;

 protected:
  rotating_file_logger(const target_settings& settings, const char* defaultMask, const char* defaultMaskWithThreshold,
                       const file_target_clock& clock);

  // Called before a line is written unless a file is open and within the
  // threshold: opens the next file while the current one holds more than
  // the threshold, or when none is open. False when no file is open to take
  // the line.
  bool _prepareToWrite();
  bool _withinThreshold() const { return _bytes() <= _rotationThreshold; }

  const file_target_clock& _clock() const { return _clocks; }
  // The file last opened. Logging thread only.
  const zarn::zarn_string& _currentFileName() const { return _fileName; }

  // The size of the current file as counted: its size when opened plus
  // what its stream has accepted since. Logging thread writes; anyone reads.
  std::uint64_t _bytes() const { return _bytesWritten.load(std::memory_order_relaxed); }
  void _setBytes(std::uint64_t bytes) { _bytesWritten.store(bytes, std::memory_order_relaxed); }

  // The stream of the derived kind.
  virtual bool _isOpen() const = 0;
  // Opens `name` for appending and, on success only, closes the current
  // stream and keeps the new one. False, with errno set, on failure.
  virtual bool _openAppending(const char* name) = 0;
  // Closes the current stream, if any, and opens `name` emptied; no stream
  // is open when that fails (errno set).
  virtual void _reopenTruncated(const char* name) = 0;
  // The position of the open stream, as each kind counts it; 0 with none.
  virtual std::uint64_t _position() const = 0;
  // Closes the open stream.
  virtual void _close() = 0;

 private:
  rotating_file_logger(const target_settings& settings, file_target_settings files, const file_target_clock& clock);

  // Takes the steps of opening the next file; true when a file was opened.
  bool _openNextFile();
  // Remembers a failed opening attempt and names it on standard error
  // when it is the first of a run.
  void _noteOpenFailure(const zarn::zarn_string& name, int error);

  const zarn::zarn_string _fileNameMask;
  const std::uint64_t _rotationThreshold;
  const file_target_clock& _clocks;

  // Replaced by the logging thread, copied by the statistics: under the lock.
  mutable std::mutex _fileNameLock;
  zarn::zarn_string _fileName;

  std::atomic<std::uint64_t> _rotationCount{0};
  std::atomic<std::uint64_t> _bytesWritten{0};

  bool _openFailing = false;
  std::int64_t _openFailedTime = 0;
};

}  // namespace bex::_file_logger_detail
