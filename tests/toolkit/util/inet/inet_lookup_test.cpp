#include "toolkit/util/inet/inet_lookup.h"

#include <gtest/gtest.h>
#include <netinet/in.h>

namespace {

namespace detail = bex::inet::inet_address_detail;

TEST(inet_lookup, services_and_protocols) {
  EXPECT_EQ(detail::getServicePortByName("ssh"), 22);
  EXPECT_EQ(detail::getServicePortByName("http"), 80);
  EXPECT_EQ(detail::getServicePortByName("nosuchservicexyz"), std::nullopt);
  EXPECT_EQ(detail::getServicePortByName(""), std::nullopt);
  EXPECT_EQ(detail::getProtocolByName("tcp"), IPPROTO_TCP);
  EXPECT_EQ(detail::getProtocolByName("udp"), IPPROTO_UDP);
  EXPECT_EQ(detail::getProtocolByName("nosuchprotocol"), std::nullopt);
}

TEST(inet_lookup, ipv6_support_probe_can_be_replaced) {
  const detail::ipv6_support_probe original = detail::setIpv6SupportProbe(+[] { return false; });
  EXPECT_EQ(original, &detail::probeIpv6Interfaces);
  EXPECT_FALSE(detail::hasIpv6Support());
  detail::setIpv6SupportProbe(+[] { return true; });
  EXPECT_TRUE(detail::hasIpv6Support());
  detail::setIpv6SupportProbe(original);
  EXPECT_EQ(detail::hasIpv6Support(), detail::probeIpv6Interfaces());
}

}  // namespace
