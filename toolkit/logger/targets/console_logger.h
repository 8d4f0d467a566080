#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ostream>

#include "toolkit/logger/targets/log_target.h"

namespace bex {

namespace console_logger {

// The target of the Protocols "stdout" and "stderr": standard error for
// exactly "stderr", standard output otherwise, with the common settings.
_zarn_logger_detail::logger_pointer factory(target_settings& settings);

}  // namespace console_logger

namespace _console_logger_detail {

// Writes lines to the process's standard output or standard error stream
// (std::cout or std::cerr), one unformatted write per line; output reaches
// the system when the logger flushes after each batch. The stream is never
// closed, and its state is never examined: a failed write still counts.
class console_logger_impl final : public _zarn_logger_detail::logger {
 public:
  explicit console_logger_impl(target_settings& settings);

  bool init() override { return true; }
  void shutdown() override { _stream->flush(); }
  void log(const error_id& id, const char* text, std::size_t length) override;
  void rotate() override {}
  void flush() override { _stream->flush(); }
  bool getConsoleLoggerInfo(console_logging_info& info) override;

 private:
  std::ostream* _stream;
  // Written by the logging thread, read by the statistics.
  std::atomic<std::uint64_t> _bytesWritten{0};
};

}  // namespace _console_logger_detail

}  // namespace bex
