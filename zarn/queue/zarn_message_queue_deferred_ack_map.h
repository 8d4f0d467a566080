#pragma once

namespace zarn {

// The map of a message queue's acknowledgements that wait for their messages to be delivered.
class zarn_message_queue_deferred_ack_map {
 public:
  // The queue's own check of the map, run by the start-up self-tests; its result is not used.
  static bool unitTest();
};

}  // namespace zarn
