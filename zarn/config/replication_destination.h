#pragma once

#include <libxml/tree.h>

#include <vector>

#include "zarn/config/security_elements.h"
#include "zarn/config/zarn_config_node.h"
#include "zarn/config/zarn_config_values.h"

namespace zarn::zarn_config {

// How this instance reaches a replication peer: the transport type, the peer's addresses with their reconnect
// timeouts, and how it logs on. The TLS children (Certificate, PrivateKey, VerifyClient, CAFile, CAPath) stay
// in the value map, where the replication manager reads them.
class tReplicationTransport : public zarn_config_node {
 public:
  tReplicationTransport() = default;
  // `node` is a Transport child of a destination, whose own Name prefixes this transport's name.
  explicit tReplicationTransport(xmlNodePtr node);

  // "<destination>-<name>", or "<destination>-<n>" with a process-wide number for an unnamed transport.
  zarn_config_string Name;
  zarn_config_string Type;
  zarn_config_string IpProtocolPrefer;
  std::vector<zarn_config_string> addresses;
  // One timeout for every address, or one per address; an item that is empty or does not read is not valid.
  std::vector<zarn_config_interval> reconnectTimeouts;
  tAuthenticator authenticator;
  tAuthentication authentication;

 private:
  void _nameAfterDestination();
  void _readReconnectTimeouts();
  void _checkTimeoutCount();
};

// The topics replicated to a peer, of one message type and under an optional filter, with the replication
// validations they include or exclude.
class tReplicationTopic : public zarn_config_node {
 public:
  tReplicationTopic() = default;
  explicit tReplicationTopic(xmlNodePtr node);

  zarn_config_string Name;
  zarn_config_string MessageType;
  zarn_config_string Filter;
  zarn_config_string IncludeValidation;
  zarn_config_string ExcludeValidation;
};

// A peer instance to which this instance replicates its journal: the peer's group, how to reach it, what to
// send and how (synchronously or not, compressed or not).
class tReplicationDestination : public zarn_config_node {
 public:
  tReplicationDestination() = default;
  explicit tReplicationDestination(xmlNodePtr node);

  zarn_config_string Name;
  zarn_config_string Group;
  std::vector<tReplicationTransport> transports;
  zarn_config_string SyncType;
  zarn_config_string PassThrough;
  zarn_config_string ResyncPassThrough;
  std::vector<tReplicationTopic> topics;
  zarn_config_boolean Compression;
  zarn_config_bytes BandwidthLimit;
  zarn_config_interval AckConflationInterval;
  zarn_config_interval CompressionFlushInterval;
  zarn_config_string CompressionType;

 private:
  // Applies the limits every pacing interval of a destination shares, when the child was given.
  void _limitPacingInterval(const char* key, zarn_config_interval& member);
  void _readCompression();
};

}  // namespace zarn::zarn_config
