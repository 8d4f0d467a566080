#include "toolkit/util/inet/inet_endpoint_data.h"

#include <algorithm>
#include <cstring>

namespace bex::inet {

inet_endpoint_data::inet_endpoint_data(const socket_type& type, const void* local, unsigned long localLength,
                                       unsigned short localPortNumber, const void* remote, unsigned long remoteLength,
                                       unsigned short remotePortNumber) noexcept {
  init(type, local, localLength, localPortNumber, remote, remoteLength, remotePortNumber);
}

void inet_endpoint_data::init(const socket_type& type, const void* local, unsigned long localLength,
                              unsigned short localPortNumber, const void* remote, unsigned long remoteLength,
                              unsigned short remotePortNumber) noexcept {
  *this = inet_endpoint_data();
  localLength = std::min(localLength, maxAddressLength);
  remoteLength = std::min(remoteLength, maxAddressLength);
  socketType = type;
  localAddressLength = static_cast<uint16_t>(localLength);
  remoteAddressLength = static_cast<uint16_t>(remoteLength);
  localPort = localPortNumber;
  remotePort = remotePortNumber;
  if (localLength != 0) std::memcpy(localAddress, local, localLength);
  if (remoteLength != 0) std::memcpy(remoteAddress, remote, remoteLength);
}

}  // namespace bex::inet
