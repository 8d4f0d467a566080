#include "toolkit/util/inet/inet_address.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "toolkit/util/inet/inet_lookup.h"

// Name resolution here uses numeric addresses and names from /etc/hosts only ("localhost" and "vm", both
// 127.0.0.1, neither with an IPv6 entry).

namespace {

using bex::inet::inet_address;
using zarn::zarn_string;
namespace detail = bex::inet::inet_address_detail;

// Runs a test as on a host with or without IPv6 interfaces.
class ipv6_support {
 public:
  explicit ipv6_support(bool present)
      : _previous(detail::setIpv6SupportProbe(present ? +[] { return true; } : +[] { return false; })) {}
  ~ipv6_support() { detail::setIpv6SupportProbe(_previous); }

 private:
  detail::ipv6_support_probe _previous;
};

std::string str(const zarn_string& s) { return std::string(s.data(), s.size()); }

struct parse_case {
  const char* text;
  inet_address::ip_protocol preference;
  const char* status;
  const char* numeric;  // asString(numeric)
};

// The text rules, their deliberate quirks included: a dotless word is a service name, an unknown service
// after a host gives 65535, "::1" alone splits at its last ":", a bare port is the any address.
TEST(inet_address, parses_address_texts) {
  const ipv6_support withIpv6(true);
  const auto v4 = inet_address::ipv4;
  const auto v6 = inet_address::ipv6;
  const std::vector<parse_case> cases = {
      {"9007", v4, "valid", "[::]:9007"},
      {"9007", v6, "valid", "[::]:9007"},
      {"localhost:9007", v4, "valid", "127.0.0.1:9007"},
      {"localhost:9007", v6, "valid", "127.0.0.1:9007"},
      {"localhost", v4, "valid", "127.0.0.1:0"},
      {"127.0.0.1", v4, "valid", "127.0.0.1:0"},
      {"10.1.2.3:9007", v4, "valid", "10.1.2.3:9007"},
      {"[::1]:9007", v4, "valid", "[::1]:9007"},
      {"[::1]", v4, "valid", "[::1]:0"},
      {"[::1]x9007", v4, "valid", "[::1]:0"},
      {"[::1:9007", v4, "invalid_format", "<unresolved>"},
      {"::1]:9007[", v4, "invalid_format", "<unresolved>"},
      {"fe80::1:9007", v4, "valid", "[fe80::1]:9007"},
      {"[::ffff:10.0.0.1]:80", v4, "valid", "10.0.0.1:80"},
      {"::1", v4, "host_not_found", "<unresolved>"},
      {"ssh", v4, "valid", "[::]:22"},
      {"nosuchservicexyz", v4, "service_not_found", "<unresolved>"},
      {"vm", v4, "service_not_found", "<unresolved>"},
      {"vm:9007", v4, "valid", "127.0.0.1:9007"},
      {"vm:9007", v6, "valid", "127.0.0.1:9007"},
      {"vm:nosuchservicexyz", v4, "valid", "127.0.0.1:65535"},
      {"127.0.0.1:ssh", v4, "valid", "127.0.0.1:22"},
      {"127.0.0.1:+80", v4, "valid", "127.0.0.1:80"},
      {"127.0.0.1:0", v4, "valid", "127.0.0.1:0"},
      {"127.0.0.1:", v4, "valid", "127.0.0.1:0"},
      {"127.0.0.1:65535", v4, "valid", "127.0.0.1:65535"},
      {"127.0.0.1:65536", v4, "bad_port", "<unresolved>"},
      {"[::1]:99999999999999999999", v4, "bad_port", "<unresolved>"},
      {"127.0.0.1:+70000", v4, "bad_port", "<unresolved>"},
      {"65535", v4, "valid", "[::]:65535"},
      {"65536", v4, "bad_port", "<unresolved>"},
      {"70000", v4, "bad_port", "<unresolved>"},
      {"nosuchhost.invalid:80", v4, "host_not_found", "<unresolved>"},
      {"", v4, "not_initialized", "<unresolved>"},
  };
  for (const auto& c : cases) {
    const inet_address address(zarn_string(c.text), c.preference);
    EXPECT_EQ(str(address.asString(inet_address::status)), c.status) << "text '" << c.text << "'";
    EXPECT_EQ(str(address.asString(inet_address::numeric)), c.numeric) << "text '" << c.text << "'";
  }
}

TEST(inet_address, bare_port_and_service_use_the_ipv4_any_address_without_ipv6) {
  const ipv6_support withoutIpv6(false);
  EXPECT_EQ(inet_address(zarn_string("9007")).asString(), "0.0.0.0:9007");
  EXPECT_EQ(inet_address(zarn_string("9007"), inet_address::ipv6).asString(), "0.0.0.0:9007");
  EXPECT_EQ(inet_address(zarn_string("ssh")).asString(), "0.0.0.0:22");
  EXPECT_EQ(inet_address(zarn_string("[::]:1")).asString(), "[::]:1") << "an explicit IPv6 address stays";
}

TEST(inet_address, init_replaces_an_earlier_value) {
  const ipv6_support withIpv6(true);
  inet_address address(zarn_string("[::1]:80"));
  address.init(zarn_string("[::1:80"));
  EXPECT_TRUE(address.isInvalidFormat());
  address.init(zarn_string("10.0.0.1:81"));
  EXPECT_EQ(address.asString(), "10.0.0.1:81");
  address.init(zarn_string(""));
  EXPECT_EQ(address.asString(inet_address::status), "not_initialized");
}

struct state_case {
  inet_address address;
  const char* status;
  int error;
};

TEST(inet_address, states_have_texts_and_error_numbers) {
  const std::vector<state_case> cases = {
      {inet_address(), "not_initialized", EINVAL},
      {inet_address(zarn_string("[::1")), "invalid_format", EINVAL},
      {inet_address(zarn_string("nosuchhost.invalid:80")), "host_not_found", EADDRNOTAVAIL},
      {inet_address(zarn_string("nosuchservicexyz")), "service_not_found", EADDRNOTAVAIL},
      {inet_address(zarn_string("70000")), "bad_port", EADDRNOTAVAIL},
      {inet_address(80, 0x7f000001ul), "valid", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.address.asString(inet_address::status), c.status);
    EXPECT_EQ(c.address.error(), c.error) << c.status;
    EXPECT_EQ(c.address.isValid(), c.error == 0) << c.status;
    EXPECT_EQ(c.address.asString(inet_address::named), c.error == 0 ? "localhost:80" : "<unresolved>");
  }
}

TEST(inet_address, constructors_from_numbers) {
  const inet_address loopback(80, 0x7f000001ul);
  EXPECT_EQ(loopback.asString(), "127.0.0.1:80");
  EXPECT_TRUE(loopback.isLoopback());
  EXPECT_FALSE(loopback.isAny());
  EXPECT_EQ(loopback.protocol(), inet_address::ipv4);
  EXPECT_EQ(loopback.ipByteCount(), 4u);
  EXPECT_EQ(*static_cast<const uint32_t*>(loopback.ip()), htonl(0x7f000001));

  EXPECT_FALSE(inet_address(80, 0x7f000002ul).isLoopback()) << "only 127.0.0.1 is the loopback address";

  const inet_address any6(0, in6addr_any);
  EXPECT_TRUE(any6.isAny());
  EXPECT_TRUE(any6.isPortAny());
  EXPECT_EQ(any6.protocol(), inet_address::ipv6);
  EXPECT_EQ(any6.ipByteCount(), 16u);
  EXPECT_TRUE(inet_address(1, in6addr_loopback).isLoopback());

  EXPECT_EQ(inet_address(-1, 0ul).asString(inet_address::status), "bad_port");
  EXPECT_EQ(inet_address(65536, in6addr_any).asString(inet_address::status), "bad_port");
  EXPECT_EQ(inet_address(65536, zarn_string("127.0.0.1")).asString(inet_address::status), "bad_port");
  EXPECT_EQ(inet_address(8080, zarn_string("vm"), inet_address::ipv6).asString(), "127.0.0.1:8080");
}

TEST(inet_address, port_text_with_a_fixed_address_is_strict) {
  EXPECT_EQ(inet_address(zarn_string("ssh"), 0x0a000001ul).asString(), "10.0.0.1:22");
  EXPECT_EQ(inet_address(zarn_string("8080"), in6addr_loopback).asString(), "[::1]:8080");
  EXPECT_EQ(inet_address(zarn_string("nosuchservicexyz"), 0x0a000001ul).asString(inet_address::status),
            "service_not_found");
  EXPECT_EQ(inet_address(zarn_string("0"), 0x0a000001ul).asString(inet_address::status), "service_not_found")
      << "a number must be above 0, else it is looked up as a service";
  EXPECT_EQ(inet_address(zarn_string("65536"), in6addr_any).asString(inet_address::status), "bad_port");
}

TEST(inet_address, port_text_with_a_host_is_lenient) {
  EXPECT_EQ(inet_address(zarn_string("nosuchservicexyz"), zarn_string("127.0.0.1")).asString(), "127.0.0.1:65535");
  EXPECT_EQ(inet_address(zarn_string("0"), zarn_string("127.0.0.1")).asString(), "127.0.0.1:65535");
  EXPECT_EQ(inet_address(zarn_string("ssh"), zarn_string("localhost")).asString(), "127.0.0.1:22");
  EXPECT_EQ(inet_address(zarn_string("99999"), zarn_string("127.0.0.1")).asString(inet_address::status), "bad_port");
}

TEST(inet_address, socket_type_names_tcp) {
  const bex::inet::socket_type type = inet_address(zarn_string("[::1]:80")).socketType();
  EXPECT_EQ(type.type, SOCK_STREAM);
  EXPECT_EQ(type.family, AF_INET6);
  EXPECT_EQ(type.protocol, IPPROTO_TCP);
  EXPECT_EQ(inet_address().socketType().family, AF_INET);
}

TEST(inet_address, named_form_and_hostname) {
  EXPECT_EQ(inet_address(80, 0ul).asString(inet_address::named), "0.0.0.0:80");
  EXPECT_EQ(inet_address(80, 0ul).hostname(), "0.0.0.0");
  EXPECT_EQ(inet_address(80, in6addr_any).hostname(), "::");
  EXPECT_EQ(inet_address(80, 0x7f000001ul).hostname(), "localhost");
  EXPECT_EQ(inet_address(80, 0x0a0b0c0dul).asString(inet_address::named), "10.11.12.13:80") << "no name: numeric";
  EXPECT_EQ(inet_address().hostname(), "");
}

TEST(inet_address, address_is_the_numeric_text_in_any_state) {
  EXPECT_EQ(inet_address().address(), "0.0.0.0");
  EXPECT_EQ(inet_address(1, in6addr_loopback).address(), "::1");
}

TEST(inet_address, socket_addresses) {
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  v4.sin_port = htons(7);
  v4.sin_addr.s_addr = htonl(0xc0a80005);
  const inet_address fromV4(v4, SOCK_DGRAM);
  EXPECT_EQ(fromV4.asString(), "192.168.0.5:7");
  EXPECT_EQ(fromV4.socketType().type, SOCK_DGRAM);

  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  v6.sin6_port = htons(9007);
  ASSERT_EQ(inet_pton(AF_INET6, "::ffff:192.168.0.5", &v6.sin6_addr), 1);
  EXPECT_EQ(inet_address(v6, SOCK_STREAM).asString(), "192.168.0.5:9007");
}

TEST(inet_address, address_of_a_socket) {
  inet_address address(zarn_string("10.0.0.1:80"));
  address.getsockname(-1);
  EXPECT_EQ(address.asString(inet_address::status), "not_initialized") << "a failed call leaves the default";

  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  address.getpeername(pair[0]);
  EXPECT_EQ(address.asString(inet_address::status), "not_initialized") << "a Unix-domain socket has no IP address";
  ::close(pair[0]);
  ::close(pair[1]);
}

TEST(inet_address, resolve_port_takes_the_other_value_whole) {
  inet_address address(zarn_string("[::]:0"));
  address.resolvePort(inet_address(4242, 0x7f000001ul));
  EXPECT_EQ(address.asString(), "127.0.0.1:4242");
}

struct host_port_case {
  const char* text;
  const char* hostBefore;
  const char* host;
  const char* port;
};

TEST(inet_address, get_host_port_splits_without_resolving) {
  const std::vector<host_port_case> cases = {
      {"[fe80::1]:9007", "", "fe80::1", "9007"},
      {"example.invalid:9007", "", "example.invalid", "9007"},
      {"a:b:c", "", "a", "b:c"},
      {"9007", "", "127.0.0.1", "9007"},
      {"9007", "kept", "kept", "9007"},
      {":9007", "", "127.0.0.1", "9007"},
      {"[fe80::1]", "", "[fe80", ":1]"},
      {"]:80[", "", "]", "80["},
  };
  for (const auto& c : cases) {
    zarn_string host(c.hostBefore);
    zarn_string port("stale");
    inet_address::getHostPort(zarn_string(c.text), host, port);
    EXPECT_EQ(str(host), c.host) << "text '" << c.text << "'";
    EXPECT_EQ(str(port), c.port) << "text '" << c.text << "'";
  }
}

TEST(inet_address, host_inet_address_of_localhost) {
  EXPECT_EQ(inet_address::_getHostInetAddress(inet_address::ipv4), "127.0.0.1");
  const zarn_string v6 = inet_address::_getHostInetAddress(inet_address::ipv6);
  EXPECT_TRUE(v6.empty() || v6.find(':') != zarn_string::npos) << v6;
  EXPECT_EQ(inet_address::_getHostInetAddress(static_cast<inet_address::ip_protocol>(5)), "");
}

TEST(inet_address, loopback_host_names) {
  for (const char* text : {"localhost", "::1", "127.0.0.1"}) {
    EXPECT_TRUE(inet_address::isLoopbackHost(zarn_string(text))) << text;
  }
  for (const char* text : {"127.0.0.2", "LOCALHOST", "localhost:80", "[::1]", ""}) {
    EXPECT_FALSE(inet_address::isLoopbackHost(zarn_string(text))) << text;
  }
}

}  // namespace
