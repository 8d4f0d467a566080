#include "toolkit/util/inet/inet_address.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>

#include "toolkit/util/inet/inet_lookup.h"
#include "toolkit/util/string_utils.h"

namespace bex::inet {
namespace {

using zarn::zarn_string;
using state = inet_address::address_state;

constexpr char localhost_text[] = "localhost";
constexpr char ipv6_loopback_text[] = "::1";
constexpr char ipv6_any_text[] = "::";
constexpr char ipv4_loopback_text[] = "127.0.0.1";
constexpr char ipv4_mapped_prefix[] = "::ffff:";
constexpr char unresolved_text[] = "<unresolved>";

constexpr unsigned long max_port = 65535;

// Indexed by `address_state`.
constexpr const char* state_texts[] = {
    "not_initialized", "invalid_format", "host_not_found", "service_not_found", "bad_ip", "bad_port", "valid",
};
constexpr int state_errors[] = {EINVAL, EINVAL, EADDRNOTAVAIL, EADDRNOTAVAIL, EADDRNOTAVAIL, EADDRNOTAVAIL, 0};
static_assert(std::size(state_texts) == inet_address::valid + 1);
static_assert(std::size(state_errors) == inet_address::valid + 1);

enum class decimal_port { port, not_decimal, too_large };

// A text of decimal digits only; the empty text is port 0.
decimal_port parseDecimalPort(const char* text, unsigned short& port) {
  unsigned long value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return decimal_port::not_decimal;
    if (value <= max_port) value = value * 10 + static_cast<unsigned long>(*p - '0');
  }
  if (value > max_port) return decimal_port::too_large;
  port = static_cast<unsigned short>(value);
  return decimal_port::port;
}

enum class unknown_service { is_port_65535, is_an_error };

// A base-10 number above 0 (leading blanks and a sign allowed) or else a "tcp" service name.
state parseServicePort(const char* text, unknown_service rule, unsigned short& port) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end != text && *end == '\0' && value > 0) {
    if (static_cast<unsigned long>(value) > max_port) return inet_address::bad_port;
    port = static_cast<unsigned short>(value);
    return inet_address::valid;
  }
  if (const auto servicePort = inet_address_detail::getServicePortByName(text)) {
    port = *servicePort;
    return inet_address::valid;
  }
  if (rule == unknown_service::is_an_error) return inet_address::service_not_found;
  port = static_cast<unsigned short>(max_port);
  return inet_address::valid;
}

// The port text after "host:" or "[host]:".
state parseHostPortText(const char* text, unsigned short& port) {
  switch (parseDecimalPort(text, port)) {
    case decimal_port::port:
      return inet_address::valid;
    case decimal_port::too_large:
      return inet_address::bad_port;
    case decimal_port::not_decimal:
      break;
  }
  return parseServicePort(text, unknown_service::is_port_65535, port);
}

bool isPort(int port) { return port >= 0 && static_cast<unsigned long>(port) <= max_port; }

// Failures that say the request itself was wrong; asking for the other family would not help.
bool isBadRequest(int rc) { return rc == EAI_SYSTEM || rc == EAI_SOCKTYPE || rc == EAI_BADFLAGS; }

using addrinfo_list = std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)>;

// Asks the resolver for `host` in one family; on success copies the first answer into `out`.
int lookupHost(const char* host, int family, int socketType, sockaddr_storage& out) {
  addrinfo hints{};
  hints.ai_flags = AI_PASSIVE;
  hints.ai_family = family;
  hints.ai_socktype = socketType;
  addrinfo* answer = nullptr;
  const int rc = ::getaddrinfo(host, nullptr, &hints, &answer);
  if (rc != 0) return rc;
  const addrinfo_list list(answer, &::freeaddrinfo);
  std::memset(&out, 0, sizeof(out));
  std::memcpy(&out, answer->ai_addr, std::min<std::size_t>(answer->ai_addrlen, sizeof(out)));
  return 0;
}

using socket_name_call = int (*)(int, sockaddr*, socklen_t*);

// The IPv4 or IPv6 address that `call` (getpeername or getsockname) reports for the socket, copied into
// `out`; false, with `out` untouched, when the call fails or the socket is of another family.
bool readSocketAddress(int fd, socket_name_call call, sockaddr_storage& out) {
  sockaddr_storage address{};
  socklen_t length = sizeof(address);
  if (call(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
  if (address.ss_family != AF_INET && address.ss_family != AF_INET6) return false;
  out = address;
  return true;
}

zarn_string withPort(zarn_string text, uint16_t port) {
  char digits[24];
  text += ':';
  text.append(digits, string_utils::convertInt(digits, port));
  return text;
}

}  // namespace

inet_address::inet_address() noexcept : _socketType(SOCK_STREAM), _state(not_initialized), _numeric(1), _addr{} {
  _addr.ss_family = AF_INET;
}

inet_address::inet_address(const zarn_string& text, ip_protocol preference) : inet_address() { init(text, preference); }

inet_address::inet_address(int port, const zarn_string& host, ip_protocol preference) : inet_address() {
  if (!isPort(port)) {
    _state = bad_port;
    return;
  }
  _initHost(static_cast<unsigned short>(port), host.c_str(), preference);
}

inet_address::inet_address(const zarn_string& portText, const zarn_string& host, ip_protocol preference)
    : inet_address() {
  _resetForText();
  unsigned short port = 0;
  const state parsed = parseServicePort(portText.c_str(), unknown_service::is_port_65535, port);
  if (parsed != valid) {
    _state = parsed;
    return;
  }
  _initHost(port, host.c_str(), preference);
}

inet_address::inet_address(int port, unsigned long ipv4) noexcept : inet_address() {
  _initNumeric(port, static_cast<unsigned int>(ipv4));
}

inet_address::inet_address(int port, const in6_addr& ipv6) noexcept : inet_address() { _initNumeric(port, ipv6); }

inet_address::inet_address(const zarn_string& portText, unsigned long ipv4) : inet_address() {
  _init(portText, static_cast<unsigned int>(ipv4));
}

inet_address::inet_address(const zarn_string& portText, const in6_addr& ipv6) : inet_address() {
  _init(portText, ipv6);
}

inet_address::inet_address(const sockaddr_in& address, int socketType) noexcept : inet_address() {
  _initFromSystem(address, socketType);
}

inet_address::inet_address(const sockaddr_in6& address, int socketType) noexcept : inet_address() {
  _initFromSystem(address, socketType);
}

void inet_address::init(const zarn_string& text, ip_protocol preference) {
  _resetForText();
  _initFromText(text.c_str(), preference);
}

void inet_address::getpeername(int fd) noexcept {
  *this = inet_address();
  if (readSocketAddress(fd, ::getpeername, _addr)) _state = valid;
}

void inet_address::getsockname(int fd) noexcept {
  *this = inet_address();
  if (readSocketAddress(fd, ::getsockname, _addr)) _state = valid;
}

void inet_address::_init() noexcept {
  _state = not_initialized;
  std::memset(&_addr, 0, sizeof(_addr));
  _addr.ss_family = AF_INET;
}

void inet_address::_init(unsigned short port, unsigned int ipv4) noexcept {
  _init();
  _v4().sin_family = AF_INET;
  _v4().sin_addr.s_addr = htonl(ipv4);
  _setPort(port);
  _state = valid;
  _numeric = 1;
}

void inet_address::_init(unsigned short port, const in6_addr& ipv6) noexcept {
  _init();
  _v6().sin6_family = AF_INET6;
  _v6().sin6_addr = ipv6;
  _setPort(port);
  _state = valid;
  _numeric = 1;
}

void inet_address::_init(const zarn_string& portText, unsigned int ipv4) { _initFromPortText(portText, ipv4); }

void inet_address::_init(const zarn_string& portText, const in6_addr& ipv6) { _initFromPortText(portText, ipv6); }

template <typename Ip>
void inet_address::_initNumeric(int port, const Ip& ip) noexcept {
  if (!isPort(port)) {
    _state = bad_port;
    return;
  }
  _init(static_cast<unsigned short>(port), ip);
}

template <typename Ip>
void inet_address::_initFromPortText(const zarn_string& portText, const Ip& ip) {
  _init();
  unsigned short port = 0;
  const state parsed = parseServicePort(portText.c_str(), unknown_service::is_an_error, port);
  if (parsed != valid) {
    _state = parsed;
    return;
  }
  _init(port, ip);
}

template <typename SystemAddress>
void inet_address::_initFromSystem(const SystemAddress& address, int socketType) noexcept {
  _socketType = socketType;
  std::memcpy(&_addr, &address, sizeof(address));
  _state = valid;
}

void inet_address::_resetForText() noexcept {
  *this = inet_address();
  _numeric = 0;
}

void inet_address::_initFromText(const char* text, ip_protocol preference) {
  if (*text == '\0') return;
  unsigned short port = 0;
  if (const char* open = std::strrchr(text, '[')) {
    const char* close = std::strrchr(text, ']');
    if (close == nullptr || close < open) {
      _state = invalid_format;
      return;
    }
    if (close[1] == ':') {
      const state parsed = parseHostPortText(close + 2, port);
      if (parsed != valid) {
        _state = parsed;
        return;
      }
    }
    const zarn_string host(open + 1, static_cast<std::size_t>(close - open - 1));
    _initHost(port, host.c_str(), preference);
    return;
  }
  if (const char* colon = std::strrchr(text, ':')) {
    const state parsed = parseHostPortText(colon + 1, port);
    if (parsed != valid) {
      _state = parsed;
      return;
    }
    const zarn_string host(text, static_cast<std::size_t>(colon - text));
    _initHost(port, host.c_str(), preference);
    return;
  }
  if (std::strchr(text, '.') != nullptr || std::strstr(text, localhost_text) != nullptr) {
    _initHost(0, text, preference);
    return;
  }
  switch (parseDecimalPort(text, port)) {
    case decimal_port::port:
      _setAnyAddress(port);
      return;
    case decimal_port::too_large:
      _state = bad_port;
      return;
    case decimal_port::not_decimal:
      break;
  }
  const state parsed = parseServicePort(text, unknown_service::is_an_error, port);
  if (parsed != valid) {
    _state = parsed;
    return;
  }
  _setAnyAddress(port);
}

void inet_address::_initHost(unsigned short port, const char* host, ip_protocol preference) {
  if (std::strcmp(host, localhost_text) == 0) {
    _init(port, static_cast<unsigned int>(INADDR_LOOPBACK));
    _numeric = 0;
    return;
  }
  if (std::strcmp(host, ipv6_loopback_text) == 0) {
    _init(port, in6addr_loopback);
    return;
  }
  if (std::strcmp(host, ipv6_any_text) == 0) {
    _init(port, in6addr_any);
    return;
  }
  in_addr ipv4{};
  if (::inet_pton(AF_INET, host, &ipv4) == 1) {
    _init(port, ntohl(ipv4.s_addr));
    return;
  }
  in6_addr ipv6{};
  if (::inet_pton(AF_INET6, host, &ipv6) == 1) {
    _init(port, ipv6);
    return;
  }
  _resolve(port, host, preference);
}

void inet_address::_resolve(unsigned short port, const char* host, ip_protocol preference) {
  _numeric = 0;
  const int preferred = preference == ipv6 ? AF_INET6 : AF_INET;
  const int other = preferred == AF_INET6 ? AF_INET : AF_INET6;
  int rc = lookupHost(host, preferred, _socketType, _addr);
  if (rc != 0 && !isBadRequest(rc)) rc = lookupHost(host, other, _socketType, _addr);
  if (rc == 0) {
    _setPort(port);
    _state = valid;
  } else if (isBadRequest(rc)) {
    _state = bad_ip;
  } else {
    _state = rc == EAI_SERVICE ? service_not_found : host_not_found;
  }
}

void inet_address::_setAnyAddress(unsigned short port) {
  if (inet_address_detail::hasIpv6Support()) {
    _init(port, in6addr_any);
  } else {
    _init(port, static_cast<unsigned int>(INADDR_ANY));
  }
}

void inet_address::_setPort(unsigned short port) noexcept {
  if (_family() == AF_INET6) {
    _v6().sin6_port = htons(port);
  } else {
    _v4().sin_port = htons(port);
  }
}

socket_type inet_address::socketType() const {
  return socket_type{_socketType, _family(), inet_address_detail::getProtocolByName("tcp").value_or(0)};
}

uint16_t inet_address::port() const noexcept { return ntohs(_family() == AF_INET6 ? _v6().sin6_port : _v4().sin_port); }

const void* inet_address::ip() const noexcept {
  if (_family() == AF_INET) return &_v4().sin_addr;
  return &_v6().sin6_addr;
}

bool inet_address::isAny() const noexcept {
  if (_family() == AF_INET) return _v4().sin_addr.s_addr == htonl(INADDR_ANY);
  return IN6_IS_ADDR_UNSPECIFIED(&_v6().sin6_addr);
}

bool inet_address::isLoopback() const noexcept {
  if (_family() == AF_INET) return _v4().sin_addr.s_addr == htonl(INADDR_LOOPBACK);
  return IN6_IS_ADDR_LOOPBACK(&_v6().sin6_addr);
}

int inet_address::error() const noexcept { return _state < std::size(state_errors) ? state_errors[_state] : EINVAL; }

zarn_string inet_address::address() const {
  char text[INET6_ADDRSTRLEN];
  if (::inet_ntop(_family() == AF_INET ? AF_INET : AF_INET6, ip(), text, sizeof(text)) == nullptr) return {};
  return zarn_string(text);
}

zarn_string inet_address::hostname() const {
  if (!isValid()) return {};
  if (isAny()) return address();
  const socklen_t length = _family() == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
  char name[8192];
  if (::getnameinfo(sockAddr(), length, name, sizeof(name), nullptr, 0, NI_NAMEREQD) != 0) return {};
  return zarn_string(name);
}

zarn_string inet_address::asString(string_format format) const {
  if (format == status) return zarn_string(_state < std::size(state_texts) ? state_texts[_state] : "");
  if (!isValid()) return zarn_string(unresolved_text);
  if (format == named && !isAny()) {
    zarn_string name = hostname();
    if (!name.empty()) return withPort(std::move(name), port());
  }
  zarn_string text = address();
  if (_family() != AF_INET) {
    constexpr std::size_t prefixLength = sizeof(ipv4_mapped_prefix) - 1;
    if (std::strncmp(text.c_str(), ipv4_mapped_prefix, prefixLength) == 0) {
      text = text.substr(prefixLength);
    } else {
      text = '[' + text + ']';
    }
  }
  return withPort(std::move(text), port());
}

bool inet_address::isLoopbackHost(const zarn_string& text) {
  return text == localhost_text || text == ipv6_loopback_text || text == ipv4_loopback_text;
}

void inet_address::getHostPort(const zarn_string& text, zarn_string& host, zarn_string& port) {
  ip_protocol family = ipv4;
  const std::size_t open = text.find('[');
  const std::size_t close = open == zarn_string::npos ? zarn_string::npos : text.find("]:", open);
  if (close != zarn_string::npos) {
    host = text.substr(open + 1, close - open - 1);
    port = text.substr(close + 2);
    family = ipv6;
  } else if (const std::size_t colon = text.find(':'); colon != zarn_string::npos) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  } else {
    port = text;
  }
  if (host.empty()) host = _getHostInetAddress(family);
}

zarn_string inet_address::_getHostInetAddress(ip_protocol family) {
  if (family != ipv4 && family != ipv6) return {};
  const int wanted = family == ipv4 ? AF_INET : AF_INET6;
  addrinfo hints{};
  hints.ai_family = wanted;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* answer = nullptr;
  if (::getaddrinfo(localhost_text, nullptr, &hints, &answer) != 0) return {};
  const addrinfo_list list(answer, &::freeaddrinfo);
  for (const addrinfo* entry = answer; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family != wanted) continue;
    if (wanted == AF_INET)
      return inet_address(*reinterpret_cast<const sockaddr_in*>(entry->ai_addr), SOCK_STREAM).address();
    return inet_address(*reinterpret_cast<const sockaddr_in6*>(entry->ai_addr), SOCK_STREAM).address();
  }
  return {};
}

}  // namespace bex::inet
