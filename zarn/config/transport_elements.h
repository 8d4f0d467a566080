#pragma once

#include <libxml/tree.h>

#include <vector>

#include "zarn/config/module_elements.h"
#include "zarn/config/security_elements.h"
#include "zarn/config/zarn_config_node.h"
#include "zarn/config/zarn_config_values.h"

namespace zarn::zarn_config {

// An endpoint on which the server accepts clients or replication peers. Options of a transport kind that
// are only checked here (Certificate, PrivateKey, FileName, InetAddr, PTCPDirectory, ...) stay in the value
// map, where the transport layer reads them by name, together with the defaults taken from the top-level
// settings. Its Authentication and Entitlement children register their modules under the transport's name.
class tTransport : public zarn_config_node {
 public:
  tTransport() = default;
  explicit tTransport(xmlNodePtr node);

  zarn_config_string Name;
  // "tcps" serving websocket clients is rewritten to "tcp".
  zarn_config_string Type;
  zarn_config_string MessageType;
  zarn_config_string Protocol;
  zarn_config_boolean InitialState;
  zarn_config_bytes MessageMemoryLimit;
  zarn_config_bytes MessageDiskLimit;
  zarn_config_bytes BandwidthLimit;
  zarn_config_string MessageDiskPath;
  zarn_config_interval ClientMessageAgeLimit;
  zarn_config_percent ClientMaxCapacity;
  tAuthentication authentication;
  tEntitlement entitlement;
  std::vector<tTransportFilter> filters;

 private:
  void _checkType() const;
  void _checkSecureType();
  void _checkUnixType() const;
  void _applyLimits();
  void _warnDeprecatedSlowClientSettings() const;
  void _checkProtocolAndMessageType() const;
};

// The check of a listening address while validation is enabled: an error when it does not parse, a warning
// for a port of the ephemeral range, and an error when it cannot be bound in two attempts a second apart.
void checkListeningAddress(const zarn_config_node& element, const zarn_config_string& address);

}  // namespace zarn::zarn_config
