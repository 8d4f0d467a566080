#include "zarn/config/config_tuning_matching.h"

#include "zarn/config/config_host_limits.h"

namespace zarn::zarn_config {

tTuningMatching::tTuningMatching(xmlNodePtr node) : zarn_config_node(node) {
  ParallelFilterExecutionThreshold = zarn_config_unsigned(values["ParallelFilterExecutionThreshold"]);
  ParallelFilterExecutionThreadCount = zarn_config_unsigned(values["ParallelFilterExecutionThreadCount"]);
  ExpressionCompilationThreadStackSize = zarn_config_bytes(values["ExpressionCompilationThreadStackSize"]);
  PaginationMatchCountThreshold = zarn_config_unsigned(values["PaginationMatchCountThreshold"]);

  values.getUnsigned("ParallelFilterExecutionThreshold", ParallelFilterExecutionThreshold, kLargestCount);
  if (ParallelFilterExecutionThreadCount.valid) {
    values.enforceMinimumUnsigned("ParallelFilterExecutionThreadCount", ParallelFilterExecutionThreadCount, "1");
    values.enforceMaximumUnsigned("ParallelFilterExecutionThreadCount", ParallelFilterExecutionThreadCount,
                                  physicalCoreCountText());
  }
  values.getBytes("ExpressionCompilationThreadStackSize", ExpressionCompilationThreadStackSize, "10485760");
  values.getUnsigned("PaginationMatchCountThreshold", PaginationMatchCountThreshold, "100000");
  values.enforceMinimumUnsigned("PaginationMatchCountThreshold", PaginationMatchCountThreshold, "1");
  values.enforceMaximumUnsigned("PaginationMatchCountThreshold", PaginationMatchCountThreshold, kLargestCount);
}

}  // namespace zarn::zarn_config
