#pragma once

#include <cstdint>

namespace zarn {

// The manager of the interface that modules call into the server.
class zarn_external_api_manager {
 public:
  zarn_external_api_manager() = delete;

  static void drainCommandQueue();
};

}  // namespace zarn
