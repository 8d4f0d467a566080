#pragma once

// The local and remote endpoint of one connection as raw bytes, in the shape a socket-diagnostics query
// needs: the transport manager turns it into a netlink request (ports go to network order there).

#include <cstdint>

#include "toolkit/util/inet/socket_type.h"

namespace bex::inet {

struct inet_endpoint_data {
  // Room for an IPv6 address; an IPv4 address uses the first 4 bytes.
  static constexpr unsigned long maxAddressLength = 16;

  // All zero.
  inet_endpoint_data() noexcept = default;
  // As `init`.
  inet_endpoint_data(const socket_type& type, const void* local, unsigned long localLength, unsigned short localPort,
                     const void* remote, unsigned long remoteLength, unsigned short remotePort) noexcept;

  // Stores the socket type, both ports (host byte order) and the address bytes: `ip()` and `ipByteCount()`
  // of the socket's own and peer `inet_address`. A length above 16 is cut to 16.
  void init(const socket_type& type, const void* local, unsigned long localLength, unsigned short localPort,
            const void* remote, unsigned long remoteLength, unsigned short remotePort) noexcept;

  unsigned char localAddress[maxAddressLength] = {};
  unsigned char remoteAddress[maxAddressLength] = {};
  socket_type socketType;
  uint16_t localAddressLength = 0;
  uint16_t remoteAddressLength = 0;
  uint16_t localPort = 0;
  uint16_t remotePort = 0;
};

}  // namespace bex::inet
