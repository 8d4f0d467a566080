#pragma once

#include <cstdint>

namespace zarn {

// The collector of the instance's statistics.
class zarn_statistics_manager {
 public:
  zarn_statistics_manager() = delete;

  static void initiateShutdown();
};

}  // namespace zarn
