#pragma once

#include <vector>

#include "zarn/config/zarn_config_node.h"

namespace zarn::zarn_config {

// The checks shared by every transport that reaches a replication peer, whether this instance replicates to
// the peer or bootstraps from it. They run whether or not validation is enabled.

// Every `InetAddr` child of the transport, in document order.
std::vector<zarn_config_string> peerAddresses(const zarn_config_node& transport);
// An error unless `type` is one of the replication transport types.
void checkPeerTransportType(const zarn_config_node& transport, const zarn_config_string& type);
// An error when `preference` is set to anything but "v4" or "v6".
void checkIpProtocolPrefer(const zarn_config_node& transport, const zarn_config_string& preference);
// The warning for a transport of `kind` ("Bootstrap", "Replication") that names no peer address.
void warnWithoutPeerAddresses(const zarn_config_node& transport, const char* kind,
                              const std::vector<zarn_config_string>& addresses);

}  // namespace zarn::zarn_config
