#pragma once

#include <cstdint>

namespace zarn {

// The manager of SOW queries and their dispatcher.
class zarn_sow_query_manager {
 public:
  zarn_sow_query_manager() = delete;

  static void close();
};

}  // namespace zarn
