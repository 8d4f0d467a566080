#include "zarn/config/peer_transport_checks.h"

#include "zarn/config/config_element_messages.h"
#include "zarn/config/config_replication_protocol.h"
#include "zarn/config/zarn_config.h"

namespace zarn::zarn_config {

std::vector<zarn_config_string> peerAddresses(const zarn_config_node& transport) {
  std::vector<zarn_config_string> addresses;
  const auto [first, last] = transport.values.entries().equal_range("InetAddr");
  for (auto entry = first; entry != last; ++entry) addresses.push_back(entry->second);
  return addresses;
}

void checkPeerTransportType(const zarn_config_node& transport, const zarn_config_string& type) {
  if (_zarn_config_detail::isReplicationProtocol(type.value)) return;
  error(childMessagePrefix(transport, "Type", type) + " must be 'zarn-replication' or 'zarn-replication-secure'.\n");
}

void checkIpProtocolPrefer(const zarn_config_node& transport, const zarn_config_string& preference) {
  if (!preference.set || preference.value == "v4" || preference.value == "v6") return;
  error(childMessagePrefix(transport, "IpProtocolPrefer", preference) + " must be 'v4' or 'v6'.\n");
}

void warnWithoutPeerAddresses(const zarn_config_node& transport, const char* kind,
                              const std::vector<zarn_config_string>& addresses) {
  if (!addresses.empty()) return;
  warning(zarn_string("No InetAddr was provided for ") + kind + " Transport on " + getConfigLocation(transport.line) +
          ".");
}

}  // namespace zarn::zarn_config
