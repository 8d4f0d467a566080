#include "zarn/txlog/zarn_transaction_manager.h"

namespace zarn {

std::uint64_t zarn_transaction_manager::lastCompletedTxId() {
  // STAND-IN: the last transaction id made durable in the journal; no journal yet, so none.
  return 0;
}

std::int64_t zarn_transaction_manager::maxTimestamp() {
  // STAND-IN: the newest transaction timestamp in the journal; no journal yet, so none.
  return 0;
}

void zarn_transaction_manager::setInitialTxId(std::uint64_t initialTxId) {
  // STAND-IN: the journal numbers this run's transactions from the given id.
  (void)initialTxId;
}

std::uint64_t zarn_transaction_manager::maxTxByteCount() {
  // STAND-IN: the largest transaction that fits a journal file; no journal yet, so no limit is known.
  return 0;
}

}  // namespace zarn
