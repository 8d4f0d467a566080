#include "zarn/sow/zarn_sow_query_manager.h"

namespace zarn {

void zarn_sow_query_manager::close() {
  // STAND-IN: stops accepting queries and wakes the dispatcher; there is none yet.
}

}  // namespace zarn
