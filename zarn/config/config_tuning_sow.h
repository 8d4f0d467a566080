#pragma once

#include <libxml/tree.h>

#include "zarn/config/zarn_config_node.h"

namespace zarn::zarn_config {

// Tuning/SOW: how SOW topic stores index, lock, map memory, query in parallel and remap under memory
// pressure.
class tTuningSOW : public zarn_config_node {
 public:
  tTuningSOW() = default;
  explicit tTuningSOW(xmlNodePtr node);

  zarn_config_boolean HashIndexing;
  zarn_config_boolean LockElision;
  zarn_config_boolean HugePages;
  // 0 keeps the query manager's own threshold.
  zarn_config_unsigned ParallelExecutionThreshold;
  zarn_config_unsigned MaxHashIndexUpdateQueueCount;
  // The share of physical memory in use at which stores are remapped.
  zarn_config_percent RemapMemoryThreshold;
};

}  // namespace zarn::zarn_config
