#pragma once

#include <cstdint>

namespace zarn {

// The manager of the views and derived topics defined at run time.
class zarn_dynamic_topic_manager {
 public:
  zarn_dynamic_topic_manager() = delete;

  static void setBaseTxId(std::uint64_t baseTxId);
  static void startViews();
};

}  // namespace zarn
