#include "zarn/view/zarn_pagination_manager.h"

namespace zarn {

void zarn_pagination_manager::assertPaginationLeakDetection() {
  // STAND-IN: checks at exit that no paginated result is left.
}

}  // namespace zarn
