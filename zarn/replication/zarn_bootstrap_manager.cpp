#include "zarn/replication/zarn_bootstrap_manager.h"

namespace zarn {

bool zarn_bootstrap_manager::init() {
  // STAND-IN: true when the configuration asks for a bootstrap from a peer; not read yet, so no bootstrap.
  return false;
}

void zarn_bootstrap_manager::start() {
  // STAND-IN: runs the bootstrap.
}

void zarn_bootstrap_manager::shutdown() {
  // STAND-IN: ends a running bootstrap.
}

}  // namespace zarn
