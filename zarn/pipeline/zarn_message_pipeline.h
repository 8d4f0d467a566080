#pragma once

#include <cstdint>
#include <functional>

namespace zarn {

// The message pipeline between the transports, the journal and the subscribers.
class zarn_message_pipeline {
 public:
  zarn_message_pipeline() = delete;

  static void setInitialTxId(std::uint64_t initialTxId);
  static std::uint64_t baseTxId();
  static void consumerShutdown(const std::function<void()>& callback);
};

}  // namespace zarn
