#pragma once

#include <cstdint>
#include <functional>

namespace zarn {

// The manager of the replication and client transports.
class zarn_transport_manager {
 public:
  zarn_transport_manager() = delete;

  static void initiateShutdown(const std::function<void()>& callback);
  static void completeShutdown();
  static void startReplicationTransports();
  static void startClientTransports();
  static void startReplicationListening();
  static void startClientListening();
};

}  // namespace zarn
