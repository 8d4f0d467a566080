#include "zarn/queue/zarn_message_queue_deferred_ack_map.h"

namespace zarn {

bool zarn_message_queue_deferred_ack_map::unitTest() {
  // STAND-IN: the message queue component owns this check; it is empty there as well.
  return false;
}

}  // namespace zarn
