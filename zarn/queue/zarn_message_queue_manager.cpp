#include "zarn/queue/zarn_message_queue_manager.h"

namespace zarn {

void zarn_message_queue_manager::recoverMessageQueues(std::uint64_t initialTxId) {
  // STAND-IN: rebuilds the queues from the journal; no queues yet, so nothing to recover.
  (void)initialTxId;
}

}  // namespace zarn
