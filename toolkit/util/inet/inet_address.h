#pragma once

// An IPv4 or IPv6 socket address with a port, as configured, resolved and printed by the transports,
// replication and the admin server.
//
// Built from configuration text, from numbers or from a socket. Nothing here throws or logs: a value
// remembers how its last initialisation ended (`asString(status)`, `error()`), and callers test `isValid()`.
// Parsing may block in the system resolver, so it belongs to configuration, start-up and connection time.
// Values are plain, fixed-size and copied bytewise; each belongs to one owner at a time.
//
// Address texts, in the order they are tried:
//   "[host]:port", "[host]"      a bracketed host (for IPv6); anything but ":" after "]" gives port 0
//   "host:port"                  split at the last ":", so "fe80::1:9007" is host fe80::1, port 9007
//   "a.b.c.d", "...localhost..." a host alone (it holds "." or "localhost"), port 0
//   "9007"                       a bare port on the any address ("::" with IPv6 support, else 0.0.0.0)
//   "ssh"                        any other word is a "tcp" service name on the any address; a dotless host
//                                name without a port is never resolved as a host
// Port texts: digits alone are the port ("host:" is port 0); any other text is a number above 0 (blanks and
// a sign allowed) or else a "tcp" service name, and after a host an unknown service gives port 65535. A
// number above 65535 is `bad_port`.

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>

#include "toolkit/util/inet/socket_type.h"
#include "toolkit/util/zarn_string.h"

namespace bex::inet {

class inet_address {
 public:
  // Family preference of name resolution, and the answer of `protocol()`. Where a preference is asked, every
  // value other than `ipv6` behaves as `ipv4`.
  enum ip_protocol : int32_t { ipv4 = 3, ipv6 = 4 };

  enum string_format : int32_t { numeric = 0, named = 1, status = 2 };

  // How the last initialisation ended.
  enum address_state : uint16_t {
    not_initialized = 0,
    invalid_format = 1,
    host_not_found = 2,
    service_not_found = 3,
    bad_ip = 4,
    bad_port = 5,
    valid = 6,
  };

  // Length handed to bind: the whole socket-address storage.
  static constexpr socklen_t bindLength = sizeof(sockaddr_storage);

  // SOCK_STREAM, `not_initialized`, AF_INET, all address bytes zero.
  inet_address() noexcept;

  // Parses an address text (see above) resolving host names with the given family first.
  explicit inet_address(const zarn::zarn_string& text, ip_protocol preference = ipv4);
  // Resolves `host` and gives it `port`; a port outside 0..65535 is `bad_port`.
  inet_address(int port, const zarn::zarn_string& host, ip_protocol preference = ipv4);
  // The port from a number or "tcp" service name (an unknown service gives 65535), then resolves `host`.
  inet_address(const zarn::zarn_string& portText, const zarn::zarn_string& host, ip_protocol preference = ipv4);
  // An IPv4 address given in host byte order.
  inet_address(int port, unsigned long ipv4) noexcept;
  inet_address(int port, const in6_addr& ipv6) noexcept;
  // As above with the port from a number or a "tcp" service name; an unknown service is `service_not_found`.
  inet_address(const zarn::zarn_string& portText, unsigned long ipv4);
  inet_address(const zarn::zarn_string& portText, const in6_addr& ipv6);
  // Copies of a system socket address; `socketType` is the SOCK_* type the value reports.
  inet_address(const sockaddr_in& address, int socketType) noexcept;
  inet_address(const sockaddr_in6& address, int socketType) noexcept;

  inet_address(const inet_address&) noexcept = default;
  inet_address& operator=(const inet_address&) noexcept = default;

  // Resets to the default value and parses `text`, as the text constructor does; may be called again.
  void init(const zarn::zarn_string& text, ip_protocol preference = ipv4);
  // Takes over `other` whole; the listener hands in the address the kernel bound for a port of 0.
  void resolvePort(const inet_address& other) noexcept { *this = other; }
  // Reset to the default value, then the socket's peer or own address; `not_initialized` when the system
  // call fails or the socket is not an IPv4 or IPv6 socket.
  void getpeername(int fd) noexcept;
  void getsockname(int fd) noexcept;

  // Resets `_state`, family and address bytes; keeps the socket type and the numeric flag.
  void _init() noexcept;
  void _init(unsigned short port, unsigned int ipv4) noexcept;
  void _init(unsigned short port, const in6_addr& ipv6) noexcept;
  void _init(const zarn::zarn_string& portText, unsigned int ipv4);
  void _init(const zarn::zarn_string& portText, const in6_addr& ipv6);

  // The type, family and the protocol number of "tcp" (0 when the system does not know it).
  socket_type socketType() const;
  uint16_t port() const noexcept;  // host byte order
  bool isPortAny() const noexcept { return port() == 0; }
  // The 4 IPv4 or 16 IPv6 address bytes, network order.
  const void* ip() const noexcept;
  unsigned ipByteCount() const noexcept { return _family() == AF_INET ? 4 : 16; }
  ip_protocol protocol() const noexcept { return _family() == AF_INET ? ipv4 : ipv6; }
  bool isAny() const noexcept;       // 0.0.0.0 or ::
  bool isLoopback() const noexcept;  // exactly 127.0.0.1 or ::1
  // EINVAL for `not_initialized` and `invalid_format`, EADDRNOTAVAIL for the lookup failures, 0 when valid.
  int error() const noexcept;
  bool isValid() const noexcept { return _state == valid; }
  bool isInvalidFormat() const noexcept { return _state == invalid_format; }

  // The numeric text of the address, whatever the state.
  zarn::zarn_string address() const;
  // The reverse-resolved name; the numeric text for the any address; empty when not valid or not found.
  zarn::zarn_string hostname() const;
  // `numeric`: "10.1.2.3:9007", "[fe80::1]:9007", and IPv4-mapped IPv6 as IPv4; `named`: the host name and
  // port, or the numeric form when there is no name; `status`: the state's name. "<unresolved>" for
  // `numeric` and `named` when not valid.
  zarn::zarn_string asString(string_format format = numeric) const;

  // The system socket address for bind and connect.
  const sockaddr* sockAddr() const noexcept { return reinterpret_cast<const sockaddr*>(&_addr); }

  // True for exactly "localhost", "::1" and "127.0.0.1".
  static bool isLoopbackHost(const zarn::zarn_string& text);
  // Splits "host:port" at the first ":" (or "[host]:port") without resolving. A text without ":" is all
  // port and leaves `host` as passed; an empty host becomes the numeric text of "localhost" in the family
  // of the form (IPv6 for the bracketed form).
  static void getHostPort(const zarn::zarn_string& text, zarn::zarn_string& host, zarn::zarn_string& port);
  // The numeric text of the first "localhost" entry of the family; empty for another value or no entry.
  static zarn::zarn_string _getHostInetAddress(ip_protocol family);

 private:
  // The bodies shared by the IPv4 and IPv6 forms of the constructors and `_init` overloads above.
  template <typename Ip>
  void _initNumeric(int port, const Ip& ip) noexcept;
  template <typename Ip>
  void _initFromPortText(const zarn::zarn_string& portText, const Ip& ip);
  template <typename SystemAddress>
  void _initFromSystem(const SystemAddress& address, int socketType) noexcept;
  // Reset to the default value with the numeric flag 0, as before parsing a text.
  void _resetForText() noexcept;
  // Parses an address text into a value just reset.
  void _initFromText(const char* text, ip_protocol preference);
  // Sets the address of `host` with `port`: the fixed names, numeric texts, then the resolver.
  void _initHost(unsigned short port, const char* host, ip_protocol preference);
  void _resolve(unsigned short port, const char* host, ip_protocol preference);
  // The any address with `port`, "::" on a host with IPv6 support, else 0.0.0.0.
  void _setAnyAddress(unsigned short port);
  void _setPort(unsigned short port) noexcept;
  sa_family_t _family() const noexcept { return _addr.ss_family; }
  const sockaddr_in& _v4() const noexcept { return reinterpret_cast<const sockaddr_in&>(_addr); }
  const sockaddr_in6& _v6() const noexcept { return reinterpret_cast<const sockaddr_in6&>(_addr); }
  sockaddr_in& _v4() noexcept { return reinterpret_cast<sockaddr_in&>(_addr); }
  sockaddr_in6& _v6() noexcept { return reinterpret_cast<sockaddr_in6&>(_addr); }

  int32_t _socketType;
  uint16_t _state;
  uint16_t _numeric;  // 1 when given as numbers, 0 when a host name was involved
  sockaddr_storage _addr;
};

}  // namespace bex::inet
