#pragma once

#include <libxml/tree.h>

#include "zarn/config/zarn_config_node.h"

namespace zarn::zarn_config {

// Tuning/System: the stack size of the threads the engine starts and whether its allocations use huge
// pages.
class tTuningSystem : public zarn_config_node {
 public:
  tTuningSystem() = default;
  explicit tTuningSystem(xmlNodePtr node);

  zarn_config_bytes DefaultThreadStackSize;
  zarn_config_boolean HugePages;
};

}  // namespace zarn::zarn_config
