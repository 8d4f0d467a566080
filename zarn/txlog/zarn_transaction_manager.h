#pragma once

#include <cstdint>

namespace zarn {

// The transaction log: the journal of every published message and its transaction ids.
class zarn_transaction_manager {
 public:
  zarn_transaction_manager() = delete;

  static std::uint64_t lastCompletedTxId();
  static std::int64_t maxTimestamp();
  static void setInitialTxId(std::uint64_t initialTxId);
  static std::uint64_t maxTxByteCount();
};

}  // namespace zarn
