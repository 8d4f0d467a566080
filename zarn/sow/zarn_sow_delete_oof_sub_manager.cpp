#include "zarn/sow/zarn_sow_delete_oof_sub_manager.h"

namespace zarn {

void zarn_sow_delete_oof_sub_manager::setInitialTxId(std::uint64_t initialTxId) {
  // STAND-IN: numbers the notices of this run from the given id.
  (void)initialTxId;
}

}  // namespace zarn
