#pragma once

#include <cstdint>

namespace zarn {

// The manager of replication to and from peer instances.
class zarn_replication_manager {
 public:
  zarn_replication_manager() = delete;

  static void startBootstrap();
  static void completeBootstrap();
  static void connect();
};

}  // namespace zarn
