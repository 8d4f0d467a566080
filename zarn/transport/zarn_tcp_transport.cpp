#include "zarn/transport/zarn_tcp_transport.h"

namespace zarn {

void zarn_tcp_transport::init() {
  // STAND-IN: registers the TCP transport with the transport manager.
}

}  // namespace zarn
