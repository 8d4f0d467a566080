#pragma once

#include <cstdint>

namespace zarn {

// The manager of the message queues.
class zarn_message_queue_manager {
 public:
  zarn_message_queue_manager() = delete;

  static void recoverMessageQueues(std::uint64_t initialTxId);
};

}  // namespace zarn
