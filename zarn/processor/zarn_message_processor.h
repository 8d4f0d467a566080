#pragma once

#include <atomic>
#include <cstdint>

namespace zarn {

// STAND-IN: the message processor of command processing; only its blocked-transaction field exists yet.
// The field is a hint for observers: its owner thread writes it and anyone reads it, without ordering.
class zarn_message_processor {
 public:
  // The transaction the processor waits for; 0 when it is not waiting.
  std::uint64_t blockedTxId() const noexcept { return _blockedTxId.load(std::memory_order_relaxed); }
  void setBlockedTxId(std::uint64_t txId) noexcept { _blockedTxId.store(txId, std::memory_order_relaxed); }

 private:
  std::atomic<std::uint64_t> _blockedTxId{0};
};

}  // namespace zarn
