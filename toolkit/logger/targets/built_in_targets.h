#pragma once

#include "toolkit/logger/targets/log_target.h"

namespace bex {

// One kind of target and the "Protocol" name it is registered under.
struct target_factory_entry {
  const char* protocol;
  _zarn_logger_detail::target_factory factory;
};

// The kinds of target every logger knows, in the order in which the logger
// registers them: "file", "gzip", "stdout", "stderr" (both the console
// target) and "syslog". There is no kind for "none".
extern const target_factory_entry built_in_target_factories[5];

}  // namespace bex
