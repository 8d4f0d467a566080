#include "zarn/client/zarn_client_ack_manager.h"

namespace zarn {

void zarn_client_ack_manager::validate(std::uint64_t lastCompletedTxId) {
  // STAND-IN: checks the acknowledgement store against the journal; no store yet.
  (void)lastCompletedTxId;
}

}  // namespace zarn
