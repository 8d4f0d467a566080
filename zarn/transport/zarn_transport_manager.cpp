#include "zarn/transport/zarn_transport_manager.h"

namespace zarn {

void zarn_transport_manager::initiateShutdown(const std::function<void()>& callback) {
  // STAND-IN: disconnects all clients, runs the callback, then stops the transports; there are none yet.
  callback();
}

void zarn_transport_manager::completeShutdown() {
  // STAND-IN: finishes the transports' shutdown.
}

void zarn_transport_manager::startReplicationTransports() {
  // STAND-IN: starts the configured replication transports.
}

void zarn_transport_manager::startClientTransports() {
  // STAND-IN: starts the configured client transports.
}

void zarn_transport_manager::startReplicationListening() {
  // STAND-IN: begins accepting replication connections.
}

void zarn_transport_manager::startClientListening() {
  // STAND-IN: begins accepting client connections.
}

}  // namespace zarn
