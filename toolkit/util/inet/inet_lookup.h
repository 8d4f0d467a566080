#pragma once

// The system look-ups behind socket addresses: TCP services, protocols and the host's IPv6 support. All use
// the reentrant forms with buffers owned by the call, so any thread may use them at any time.

#include <cstdint>
#include <optional>

namespace bex::inet::inet_address_detail {

// True when the host has IPv6 interfaces (/proc/net/if_inet6 exists), through the current probe.
bool hasIpv6Support();

// What `hasIpv6Support` asks. Tests replace it to run the address rules as on a host with or without IPv6.
using ipv6_support_probe = bool (*)();
// Installs `probe` and answers the one it replaces.
ipv6_support_probe setIpv6SupportProbe(ipv6_support_probe probe) noexcept;
// The probe installed at start: a stat of /proc/net/if_inet6.
bool probeIpv6Interfaces();

// The port (host byte order) of the "tcp" service named `name`; empty when there is none.
std::optional<uint16_t> getServicePortByName(const char* name);

// The number of the protocol named `name`; empty when there is none.
std::optional<int> getProtocolByName(const char* name);

}  // namespace bex::inet::inet_address_detail
