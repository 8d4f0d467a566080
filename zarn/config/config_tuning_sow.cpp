#include "zarn/config/config_tuning_sow.h"

namespace zarn::zarn_config {

tTuningSOW::tTuningSOW(xmlNodePtr node) : zarn_config_node(node) {
  ParallelExecutionThreshold = zarn_config_unsigned(values["ParallelExecutionThreshold"]);
  RemapMemoryThreshold = zarn_config_percent(values["RemapMemoryThreshold"]);
  values.getUnsigned("ParallelExecutionThreshold", ParallelExecutionThreshold, "0");
  values.getPercent("RemapMemoryThreshold", RemapMemoryThreshold, "80%");
  values.enforceMinimumPercent("RemapMemoryThreshold", RemapMemoryThreshold, "1%");
  values.enforceMaximumPercent("RemapMemoryThreshold", RemapMemoryThreshold, "100%");

  HashIndexing = zarn_config_boolean(values["HashIndexing"]);
  LockElision = zarn_config_boolean(values["LockElision"]);
  HugePages = zarn_config_boolean(values["HugePages"]);
  MaxHashIndexUpdateQueueCount = zarn_config_unsigned(values["MaxHashIndexUpdateQueueCount"]);
  values.getBoolean("HashIndexing", HashIndexing, "enabled");
  values.getBoolean("LockElision", LockElision, "disabled");
  values.getBoolean("HugePages", HugePages, "disabled");
  values.getUnsigned("MaxHashIndexUpdateQueueCount", MaxHashIndexUpdateQueueCount, "1000000");
}

}  // namespace zarn::zarn_config
