#include "zarn/transport/zarn_unix_transport.h"

namespace zarn {

void zarn_unix_transport::init() {
  // STAND-IN: registers the Unix-domain transport with the transport manager.
}

}  // namespace zarn
