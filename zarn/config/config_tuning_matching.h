#pragma once

#include <libxml/tree.h>

#include "zarn/config/zarn_config_node.h"

namespace zarn::zarn_config {

// Tuning/Matching: when subscription matching runs filters in parallel, the stack of the expression
// compiler's threads and the pagination threshold.
class tTuningMatching : public zarn_config_node {
 public:
  tTuningMatching() = default;
  explicit tTuningMatching(xmlNodePtr node);

  zarn_config_unsigned ParallelFilterExecutionThreshold;
  // 0 (not configured) leaves the choice to the NUMA plan.
  zarn_config_unsigned ParallelFilterExecutionThreadCount;
  zarn_config_bytes ExpressionCompilationThreadStackSize;
  zarn_config_unsigned PaginationMatchCountThreshold;
};

}  // namespace zarn::zarn_config
