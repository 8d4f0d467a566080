#pragma once

#include <cstdint>

namespace zarn {

// The manager of the out-of-focus notices that SOW deletes send to subscribers.
class zarn_sow_delete_oof_sub_manager {
 public:
  zarn_sow_delete_oof_sub_manager() = delete;

  static void setInitialTxId(std::uint64_t initialTxId);
};

}  // namespace zarn
