#include "zarn/config/config_error_sink.h"

#include "zarn/config/zarn_config.h"

namespace zarn::zarn_config {

config_error_sink::config_error_sink() : _previous(g_threadLocalErrorSink) { g_threadLocalErrorSink = this; }

config_error_sink::~config_error_sink() { g_threadLocalErrorSink = _previous; }

}  // namespace zarn::zarn_config
