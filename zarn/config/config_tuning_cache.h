#pragma once

#include <libxml/tree.h>

#include "zarn/config/zarn_config_node.h"

namespace zarn::zarn_config {

// Tuning/Cache: where the message queues keep their files. Without it they use the journal directory.
class tTuningCache : public zarn_config_node {
 public:
  tTuningCache() = default;
  explicit tTuningCache(xmlNodePtr node);

  // An absolute path with its time patterns expanded, created while validation is enabled.
  zarn_config_string Directory;
};

}  // namespace zarn::zarn_config
