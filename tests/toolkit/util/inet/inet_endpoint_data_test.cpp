#include "toolkit/util/inet/inet_endpoint_data.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cstring>

#include "toolkit/util/inet/inet_address.h"

namespace {

using bex::inet::inet_address;
using bex::inet::inet_endpoint_data;

TEST(inet_endpoint_data, copies_both_endpoints_of_a_connection) {
  const inet_address local(9007, 0x7f000001ul);
  const inet_address remote(51000, in6addr_loopback);
  const inet_endpoint_data data(local.socketType(), local.ip(), local.ipByteCount(), local.port(), remote.ip(),
                                remote.ipByteCount(), remote.port());
  EXPECT_EQ(data.socketType.family, AF_INET);
  EXPECT_EQ(data.localAddressLength, 4);
  EXPECT_EQ(data.remoteAddressLength, 16);
  EXPECT_EQ(data.localPort, 9007);
  EXPECT_EQ(data.remotePort, 51000);
  EXPECT_EQ(std::memcmp(data.localAddress, local.ip(), 4), 0);
  EXPECT_EQ(std::memcmp(data.remoteAddress, remote.ip(), 16), 0);
}

TEST(inet_endpoint_data, init_replaces_everything_and_never_copies_more_than_16_bytes) {
  unsigned char bytes[32];
  std::memset(bytes, 0xab, sizeof(bytes));
  inet_endpoint_data data;
  data.init({}, bytes, 32, 1, bytes, 16, 2);
  EXPECT_EQ(data.localAddressLength, 16);

  const unsigned char four[4] = {10, 0, 0, 1};
  data.init({}, four, 4, 3, four, 4, 4);
  const unsigned char expected[16] = {10, 0, 0, 1};
  EXPECT_EQ(std::memcmp(data.localAddress, expected, 16), 0) << "no bytes of the earlier address remain";
  EXPECT_EQ(data.remoteAddressLength, 4);
}

}  // namespace
