#include "toolkit/logger/targets/console_logger.h"

#include <iostream>

namespace bex {

namespace _console_logger_detail {

console_logger_impl::console_logger_impl(target_settings& settings)
    : _stream(settingText(settings, "Protocol") == "stderr" ? &std::cerr : &std::cout) {
  _commonInit(settings);
}

void console_logger_impl::log(const error_id& id, const char* text, std::size_t length) {
  if (!passesFilter(id)) return;
  _stream->write(text, std::streamsize(length));
  _bytesWritten.store(_bytesWritten.load(std::memory_order_relaxed) + length, std::memory_order_relaxed);
}

bool console_logger_impl::getConsoleLoggerInfo(console_logging_info& info) {
  _fillLoggingInfo(info, _bytesWritten.load(std::memory_order_relaxed));
  info.target = _stream == &std::cout ? 0 : 1;
  return true;
}

}  // namespace _console_logger_detail

namespace console_logger {

_zarn_logger_detail::logger_pointer factory(target_settings& settings) {
  return _zarn_logger_detail::makeTarget<_console_logger_detail::console_logger_impl>(settings);
}

}  // namespace console_logger

}  // namespace bex
