#include "zarn/view/zarn_dynamic_topic_manager.h"

namespace zarn {

void zarn_dynamic_topic_manager::setBaseTxId(std::uint64_t baseTxId) {
  // STAND-IN: run-time views number their updates from the given id.
  (void)baseTxId;
}

void zarn_dynamic_topic_manager::startViews() {
  // STAND-IN: starts the views defined at run time; there are none yet.
}

}  // namespace zarn
