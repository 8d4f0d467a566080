#pragma once

#include <libxml/tree.h>

#include "zarn/config/zarn_config_node.h"

namespace zarn::zarn_config {

// Tuning/Queue: the server-wide choices of the message queues.
class tTuningQueue : public zarn_config_node {
 public:
  tTuningQueue() = default;
  explicit tTuningQueue(xmlNodePtr node);

  // Taken by a queue whose own definition leaves the choice open.
  zarn_config_boolean FileBackedMetadata;
  zarn_config_interval QueueDeliveryFlushInterval;
};

}  // namespace zarn::zarn_config
