#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "toolkit/logger/targets/file_target_clock.h"
#include "toolkit/logger/targets/rotating_file_logger.h"

namespace bex {

namespace file_logger {

// The target of the Protocol "file", built from "RotationThreshold",
// "FileName" and the common settings. No file is opened before `init`.
_zarn_logger_detail::logger_pointer factory(target_settings& settings);

}  // namespace file_logger

namespace _file_logger_detail {

// The stdio calls of the file target, as a table so that tests can fill the
// disk without filling a disk. Each behaves as the call of the same name;
// the system's write and error test are the unlocked forms.
struct file_stream_calls {
  std::size_t (*fwrite)(const void* data, std::size_t size, std::size_t count, std::FILE* stream);
  int (*fflush)(std::FILE* stream);
  int (*ferror)(std::FILE* stream);
  // Bytes that unprivileged users may still write where `path` lies.
  std::uint64_t (*freeSpace)(const zarn::zarn_string& path);
};

// The system's calls.
const file_stream_calls& systemFileStreamCalls();

// Writes lines through a buffered stdio stream into files named by a
// pattern; see rotating_file_logger for names and rotation. Default
// patterns: "%Y-%m-%dT%H:%M:%S.log", or "%Y-%m-%dT%H:%M:%S-%n.log" with a
// threshold.
//
// A full disk suspends writing: once a write or a flush fails with ENOSPC,
// lines are dropped (and not counted) until more than `disk_full_pause`
// seconds have passed; then the free space is asked for, and writing
// resumes when it exceeds the line's length, else the pause starts again.
class file_logger_impl final : public rotating_file_logger {
 public:
  static constexpr std::int64_t disk_full_pause = 5;

  explicit file_logger_impl(target_settings& settings, const file_target_clock& clock = systemFileTargetClock(),
                            const file_stream_calls& calls = systemFileStreamCalls());
  // Closes a file that shutdown did not, so that buffered lines are kept.
  ~file_logger_impl() override;

  void log(const error_id& id, const char* text, std::size_t length) override;
  void flush() override;

 protected:
  bool _isOpen() const override { return _file != nullptr; }
  bool _openAppending(const char* name) override;
  void _reopenTruncated(const char* name) override;
  std::uint64_t _position() const override;
  void _close() override;

 private:
  // While the disk is found full: false when `length` more bytes should not
  // be tried yet.
  bool _roomToWrite(std::size_t length);
  void _noteDiskFull();

  const file_stream_calls& _calls;
  std::FILE* _file = nullptr;
  bool _diskFull = false;
  std::int64_t _diskFullTime = 0;
};

}  // namespace _file_logger_detail

}  // namespace bex
