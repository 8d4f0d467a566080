#include <unistd.h>

#include <cstdio>

#include "toolkit/errors/errors.h"
#include "toolkit/logger/zarn_logger.h"
#include "zarn/config/_zarn_config_manager.h"
#include "zarn/config/config_error_sink.h"
#include "zarn/config/zarn_config.h"

namespace zarn {

namespace {

constexpr unsigned long kErrorFlushMilliseconds = 1000;
constexpr unsigned long kWarningFlushMilliseconds = 100;

// The global object's settings make this error end start-up.
bool isFatal(const _zarn_config_detail::_zarn_config_impl* config) {
  return config == nullptr ||
         (!_zarn_config_detail::g_validationDisabled && config->_validationEnabled && config->_errorsAreFatal);
}

// Counts, prints and logs a warning or a suggestion of the global load.
template <class Entry>
void reportAsWarning(const char* format, const Entry& entry, const zarn_string& text) {
  if (_zarn_config_detail::_zarn_config_impl* config = _zarn_config_detail::globalImpl()) ++config->_warningCount;
  std::fprintf(stderr, format, text.c_str());
  bex::zarn_logger::log(entry(text));
  bex::zarn_logger::flush(kWarningFlushMilliseconds);
}

}  // namespace

void _zarn_config_detail::endStartup() {
  bex::zarn_logger::flush(kErrorFlushMilliseconds);
  bex::zarn_logger::terminate();
  std::fflush(nullptr);
  ::_exit(1);
}

namespace zarn_config {

void error(const zarn_string& text) {
  if (!g_isGlobalInit) {
    if (g_threadLocalErrorSink != nullptr) g_threadLocalErrorSink->errors.push_back(text);
    return;
  }
  std::fprintf(stderr, "Error: %s\n", text.c_str());
  _zarn_config_detail::_zarn_config_impl* config = _zarn_config_detail::globalImpl();
  if (config != nullptr) ++config->_errorCount;
  if (isFatal(config)) _zarn_config_detail::endStartup();
  bex::zarn_logger::log(bex::errors::E000035(text));
  bex::zarn_logger::flush(kErrorFlushMilliseconds);
}

void warning(const zarn_string& text) {
  if (!g_isGlobalInit) {
    if (g_threadLocalErrorSink != nullptr) g_threadLocalErrorSink->warnings.push_back(text);
    return;
  }
  reportAsWarning("Warning: %s\n\n", bex::errors::E000034, text);
}

void suggestion(const zarn_string& text) {
  if (!g_isGlobalInit) return;
  reportAsWarning("Suggestion: %s\n\n", bex::errors::E000055, text);
}

}  // namespace zarn_config

}  // namespace zarn
