#pragma once

#include <cstdint>

namespace zarn {

// The manager of paginated SOW query results.
class zarn_pagination_manager {
 public:
  zarn_pagination_manager() = delete;

  static void assertPaginationLeakDetection();
};

}  // namespace zarn
