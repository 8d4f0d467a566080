#include "toolkit/util/inet/inet_lookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <memory>

namespace bex::inet::inet_address_detail {
namespace {

std::atomic<ipv6_support_probe> g_ipv6Probe{&probeIpv6Interfaces};

}  // namespace

bool probeIpv6Interfaces() {
  struct stat info;
  return ::stat("/proc/net/if_inet6", &info) == 0;
}

bool hasIpv6Support() { return g_ipv6Probe.load(std::memory_order_acquire)(); }

ipv6_support_probe setIpv6SupportProbe(ipv6_support_probe probe) noexcept {
  return g_ipv6Probe.exchange(probe, std::memory_order_acq_rel);
}

std::optional<uint16_t> getServicePortByName(const char* name) {
  char buffer[8192];
  servent entry;
  servent* found = nullptr;
  if (::getservbyname_r(name, "tcp", &entry, buffer, sizeof(buffer), &found) != 0 || found == nullptr) {
    return std::nullopt;
  }
  return ntohs(static_cast<uint16_t>(found->s_port));
}

std::optional<int> getProtocolByName(const char* name) {
  protoent entry;
  protoent* found = nullptr;
  char small[1024];
  int rc = ::getprotobyname_r(name, &entry, small, sizeof(small), &found);
  std::unique_ptr<char[]> large;
  if (rc == ERANGE) {
    // Only a protocol with very many aliases needs more room.
    constexpr std::size_t largeSize = 10240;
    large = std::make_unique<char[]>(largeSize);
    rc = ::getprotobyname_r(name, &entry, large.get(), largeSize, &found);
  }
  if (rc != 0 || found == nullptr) return std::nullopt;
  return found->p_proto;
}

}  // namespace bex::inet::inet_address_detail
