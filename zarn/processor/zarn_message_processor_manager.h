#pragma once

#include <cstdint>

namespace zarn {

// The manager of the threads that process client commands.
class zarn_message_processor_manager {
 public:
  zarn_message_processor_manager() = delete;

  static void setInitialTxId(std::uint64_t initialTxId);
  static void updateTopicMetadata();
};

}  // namespace zarn
