#pragma once

#include <libxml/tree.h>

#include "zarn/config/zarn_config_node.h"

namespace zarn::zarn_config {

// Tuning/MessageCache: how often and how long the message cache reclaims memory, and how much it keeps
// active.
class tTuningMessageCache : public zarn_config_node {
 public:
  tTuningMessageCache() = default;
  explicit tTuningMessageCache(xmlNodePtr node);

  zarn_config_interval MinReclaimInterval;
  zarn_config_interval MaxReclaimProcessingTime;
  zarn_config_bytes MaxActiveByteCount;
};

}  // namespace zarn::zarn_config
