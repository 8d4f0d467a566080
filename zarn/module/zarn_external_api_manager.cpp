#include "zarn/module/zarn_external_api_manager.h"

namespace zarn {

void zarn_external_api_manager::drainCommandQueue() {
  // STAND-IN: runs the commands that modules queued during start-up.
}

}  // namespace zarn
