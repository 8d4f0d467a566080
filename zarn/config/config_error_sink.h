#pragma once

#include <vector>

#include "toolkit/util/zarn_string.h"

namespace zarn::zarn_config {

// Collects the errors and warnings reported on this thread while it lives, outside the process's own
// configuration load: a run-time definition is built inside one and fails when its errors list is not
// empty. Sinks nest: destroying one puts back the sink that was active when it was made.
class config_error_sink {
 public:
  config_error_sink();
  ~config_error_sink();
  config_error_sink(const config_error_sink&) = delete;
  config_error_sink& operator=(const config_error_sink&) = delete;

  std::vector<zarn_string> errors;
  std::vector<zarn_string> warnings;

 private:
  config_error_sink* _previous;
};

}  // namespace zarn::zarn_config
