#pragma once

#include <libxml/tree.h>

#include "zarn/config/zarn_config_node.h"

namespace zarn::zarn_config {

// Tuning/Replication: acknowledgement conflation, reconnect and progress timeouts, protocol message size,
// synchronous destinations and the routing penalty between groups.
class tTuningReplication : public zarn_config_node {
 public:
  tTuningReplication() = default;
  explicit tTuningReplication(xmlNodePtr node);

  zarn_config_interval AckConflationInterval;
  zarn_config_interval ConfigErrorReconnectDelay;
  zarn_config_interval NoProgressTimeout;
  zarn_config_unsigned ProcessingThreadCount;
  zarn_config_bytes MaxProtocolByteCount;
  zarn_config_unsigned MinSyncDestinations;
  zarn_config_unsigned RoutingPathCrossGroupPenalty;
};

}  // namespace zarn::zarn_config
