#include "zarn/sow/zarn_sow_topic_store_manager.h"

namespace zarn {

bool zarn_sow_topic_store_manager::validateSowKeys() {
  // STAND-IN: compares the stored topics' keys with the configuration; no stores yet, so nothing disagrees.
  return true;
}

std::int64_t zarn_sow_topic_store_manager::transactionLogSync() {
  // STAND-IN: the newest transaction timestamp found in the stores; no stores yet, so none.
  return 0;
}

}  // namespace zarn
