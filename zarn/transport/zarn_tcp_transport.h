#pragma once

#include <cstdint>

namespace zarn {

// The built-in TCP transport.
class zarn_tcp_transport {
 public:
  zarn_tcp_transport() = delete;

  static void init();
};

}  // namespace zarn
