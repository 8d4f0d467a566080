#pragma once

#include <cstdint>

namespace zarn {

// The manager of client acknowledgements and their store.
class zarn_client_ack_manager {
 public:
  zarn_client_ack_manager() = delete;

  static void validate(std::uint64_t lastCompletedTxId);
};

}  // namespace zarn
