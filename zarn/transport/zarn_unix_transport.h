#pragma once

#include <cstdint>

namespace zarn {

// The built-in Unix-domain socket transport.
class zarn_unix_transport {
 public:
  zarn_unix_transport() = delete;

  static void init();
};

}  // namespace zarn
