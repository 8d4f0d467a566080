#pragma once

#include <libxml/tree.h>

#include <vector>

#include "zarn/config/security_elements.h"
#include "zarn/config/transport_elements.h"
#include "zarn/config/zarn_config_node.h"
#include "zarn/config/zarn_config_values.h"

namespace zarn::zarn_config {

// The peer an empty instance takes its initial state from: its addresses, the replication transport type
// (one of that type must be configured), the reconnect limit, and how this instance logs on to it.
class tBootstrapTransport : public zarn_config_node {
 public:
  tBootstrapTransport() = default;
  tBootstrapTransport(const std::vector<tTransport>& transports, xmlNodePtr node);

  zarn_config_string Type;
  zarn_config_string IpProtocolPrefer;
  std::vector<zarn_config_string> addresses;
  zarn_config_interval MaxReconnectTimeout;
  tAuthenticator authenticator;
  tAuthentication authentication;

 private:
  void _checkConfiguredType(const std::vector<tTransport>& transports) const;
  void _checkDistinctAddresses() const;
};

// The topics and messages taken from the bootstrap peer.
class tBootstrapTopic : public zarn_config_node {
 public:
  tBootstrapTopic() = default;
  explicit tBootstrapTopic(xmlNodePtr node);

  zarn_config_string Name;
  zarn_config_string MessageType;
  zarn_config_string Filter;
};

// Where and what an empty instance bootstraps from; empty when not configured.
class tBootstrap : public zarn_config_node {
 public:
  tBootstrap() = default;
  tBootstrap(const std::vector<tTransport>& transports, xmlNodePtr node);

  tBootstrapTransport transport;
  zarn_config_string DataType;
  zarn_config_string QueueRecoveryPoint;
  std::vector<tBootstrapTopic> topics;
};

// A data source: its children stay in the value map for the components that read them.
class tDataSource : public zarn_config_node {
 public:
  tDataSource() = default;
  explicit tDataSource(xmlNodePtr node) : zarn_config_node(node) {}
};

}  // namespace zarn::zarn_config
