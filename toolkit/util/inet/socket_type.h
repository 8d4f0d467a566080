#pragma once

#include <cstdint>

namespace bex::inet {

// The triple handed to the system's socket creation.
struct socket_type {
  int32_t type = 0;      // SOCK_STREAM, ...
  int32_t family = 0;    // AF_INET, AF_INET6, AF_UNIX
  int32_t protocol = 0;  // 0: the family's default
};

}  // namespace bex::inet
