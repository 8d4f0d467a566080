#include "zarn/admin/zarn_statistics_manager.h"

namespace zarn {

void zarn_statistics_manager::initiateShutdown() {
  // STAND-IN: wakes the statistics thread so that it ends its current work.
}

}  // namespace zarn
