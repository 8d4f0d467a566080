#include "zarn/config/bootstrap_elements.h"

#include <algorithm>

#include "zarn/config/config_element_messages.h"
#include "zarn/config/config_replication_protocol.h"
#include "zarn/config/config_select_node.h"
#include "zarn/config/zarn_config.h"
#include "zarn/config/zarn_config_node_vector.h"

namespace zarn::zarn_config {

tBootstrapTransport::tBootstrapTransport(const std::vector<tTransport>& transports, xmlNodePtr node)
    : zarn_config_node(node, {"InetAddr"}),
      Type(values["Type"]),
      IpProtocolPrefer(values["IpProtocolPrefer"]),
      authenticator("zarn-bootstrap", selectNode(xmlNode, "./Authenticator")),
      authentication(Type.value, selectNode(xmlNode, "./Authentication")) {
  const auto [first, last] = values.entries().equal_range("InetAddr");
  for (auto entry = first; entry != last; ++entry) addresses.push_back(entry->second);
  for (const char* child : {"InetAddr", "Authenticator", "Authentication"}) values[child];
  MaxReconnectTimeout = zarn_config_interval(values["MaxReconnectTimeout"]);
  values.getInterval("MaxReconnectTimeout", MaxReconnectTimeout, "30s");
  values.enforceMinimumInterval("MaxReconnectTimeout", MaxReconnectTimeout, "5s");
  values.enforceMaximumInterval("MaxReconnectTimeout", MaxReconnectTimeout, "60s");
  missingElementError("Type", Type.set);
  _checkConfiguredType(transports);
  _checkDistinctAddresses();
  if (!_zarn_config_detail::isReplicationProtocol(Type.value)) {
    error(childMessagePrefix(*this, "Type", Type) + " must be 'zarn-replication' or 'zarn-replication-secure'.\n");
  }
  if (IpProtocolPrefer.set && IpProtocolPrefer.value != "v4" && IpProtocolPrefer.value != "v6") {
    error(childMessagePrefix(*this, "IpProtocolPrefer", IpProtocolPrefer) + " must be 'v4' or 'v6'.\n");
  }
  if (addresses.empty())
    warning("No InetAddr was provided for Bootstrap Transport on " + getConfigLocation(line) + ".");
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
