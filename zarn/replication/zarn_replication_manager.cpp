#include "zarn/replication/zarn_replication_manager.h"

namespace zarn {

void zarn_replication_manager::startBootstrap() {
  // STAND-IN: begins the bootstrap phase of replication.
}

void zarn_replication_manager::completeBootstrap() {
  // STAND-IN: ends the bootstrap phase of replication.
}

void zarn_replication_manager::connect() {
  // STAND-IN: connects to the configured replication destinations.
}

}  // namespace zarn
