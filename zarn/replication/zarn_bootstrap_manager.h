#pragma once

#include <cstdint>

namespace zarn {

// Bootstraps this instance's state from a replication peer.
class zarn_bootstrap_manager {
 public:
  zarn_bootstrap_manager() = delete;

  static bool init();
  static void start();
  static void shutdown();
};

}  // namespace zarn
