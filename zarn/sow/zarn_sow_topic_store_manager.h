#pragma once

#include <cstdint>

namespace zarn {

// The manager of the SOW topic stores, the last value of every record by key.
class zarn_sow_topic_store_manager {
 public:
  zarn_sow_topic_store_manager() = delete;

  static bool validateSowKeys();
  static std::int64_t transactionLogSync();
};

}  // namespace zarn
