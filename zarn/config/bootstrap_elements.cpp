#include "zarn/config/bootstrap_elements.h"

#include <algorithm>

#include "zarn/config/config_element_messages.h"
#include "zarn/config/config_select_node.h"
#include "zarn/config/peer_transport_checks.h"
#include "zarn/config/zarn_config.h"
#include "zarn/config/zarn_config_node_vector.h"

namespace zarn::zarn_config {

tBootstrapTransport::tBootstrapTransport(const std::vector<tTransport>& transports, xmlNodePtr node)
    : zarn_config_node(node, {"InetAddr"}),
      Type(values["Type"]),
      IpProtocolPrefer(values["IpProtocolPrefer"]),
      authenticator("zarn-bootstrap", selectNode(xmlNode, "./Authenticator")),
      authentication(Type.value, selectNode(xmlNode, "./Authentication")) {
  addresses = peerAddresses(*this);
  for (const char* child : {"InetAddr", "Authenticator", "Authentication"}) values[child];
  MaxReconnectTimeout = zarn_config_interval(values["MaxReconnectTimeout"]);
  values.getInterval("MaxReconnectTimeout", MaxReconnectTimeout, "30s");
  values.enforceMinimumInterval("MaxReconnectTimeout", MaxReconnectTimeout, "5s");
  values.enforceMaximumInterval("MaxReconnectTimeout", MaxReconnectTimeout, "60s");
  missingElementError("Type", Type.set);
  _checkConfiguredType(transports);
  _checkDistinctAddresses();
  checkPeerTransportType(*this, Type);
  checkIpProtocolPrefer(*this, IpProtocolPrefer);
  warnWithoutPeerAddresses(*this, "Bootstrap", addresses);
}

void tBootstrapTransport::_checkConfiguredType(const std::vector<tTransport>& transports) const {
  const bool configured = std::any_of(transports.begin(), transports.end(),
                                      [&](const tTransport& transport) { return transport.Type.value == Type.value; });
  if (configured) return;
  error("Bootstrap is configured with Transport/Type '" + Type.value + "' on " +
        getConfigLocation(static_cast<std::uint64_t>(Type.line)) + " but there is no corresponding '" + Type.value +
        "' transport defined in the ZARNConfig/Transports section.\n");
}

void tBootstrapTransport::_checkDistinctAddresses() const {
  zarn_string duplicates;
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    const bool seen =
        std::any_of(addresses.begin(), addresses.begin() + static_cast<std::ptrdiff_t>(i),
                    [&](const zarn_config_string& earlier) { return earlier.value == addresses[i].value; });
    if (!seen) continue;
    duplicates += "Bootstrap provides a duplicate InetAddr '" + addresses[i].value + "' on " +
                  getConfigLocation(static_cast<std::uint64_t>(addresses[i].line)) +
                  ". The InetAddr must be distinct.\n";
  }
  if (!duplicates.empty()) error(duplicates);
}

tBootstrapTopic::tBootstrapTopic(xmlNodePtr node)
    : zarn_config_node(node), Name(values["Name"]), MessageType(values["MessageType"]), Filter(values["Filter"]) {
  values.getString("Name", Name, ".*");
  missingElementError("MessageType", MessageType.set);
  checkFilter(Filter);
}

tBootstrap::tBootstrap(const std::vector<tTransport>& transports, xmlNodePtr node) : zarn_config_node(node, {"Topic"}) {
  if (!present) return;
  DataType = values["DataType"];
  QueueRecoveryPoint = values["QueueRecoveryPoint"];
  transport = tBootstrapTransport(transports, selectNode(xmlNode, "./Transport"));
  topics = zarn_config_node_vector<tBootstrapTopic>(xmlNode, "./Topic");
  for (const char* child : {"Transport", "Topic"}) values[child];
  checkOneOrMoreOf("DataType", DataType, {"txlog", "sow"});
  if (QueueRecoveryPoint.set && !QueueRecoveryPoint.value.empty()) {
    if (QueueRecoveryPoint.value != "config" && QueueRecoveryPoint.value != "source") {
      error(childMessagePrefix(*this, "QueueRecoveryPoint", QueueRecoveryPoint) +
            " must be one of 'config' or 'source'.\n");
    }
  } else {
    values.getString("QueueRecoveryPoint", QueueRecoveryPoint, "config");
  }
}

}  // namespace zarn::zarn_config
