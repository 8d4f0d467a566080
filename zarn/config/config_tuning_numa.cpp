#include "zarn/config/config_tuning_numa.h"

#include "zarn/config/config_host_limits.h"

namespace zarn::zarn_config {

tTuningNUMA::tTuningNUMA(xmlNodePtr node) : zarn_config_node(node) {
  Enabled = zarn_config_boolean(values["Enabled"]);
  AggregationThreadCount = zarn_config_unsigned(values["AggregationThreadCount"]);
  EmbeddedClientProcessingThreadCount = zarn_config_unsigned(values["EmbeddedClientProcessingThreadCount"]);
  ViewThreadCount = zarn_config_unsigned(values["ViewThreadCount"]);
  DetachedSubProcessingThreadCount = zarn_config_unsigned(values["DetachedSubProcessingThreadCount"]);
  BookmarkSubProcessingThreadCount = zarn_config_unsigned(values["BookmarkSubProcessingThreadCount"]);
  BookmarkCatchUpSubProcessingThreadCount = zarn_config_unsigned(values["BookmarkCatchUpSubProcessingThreadCount"]);
  PublishEngineThreadLayout = values["PublishEngineThreadLayout"];
  MessageProcessorThreadLayout = values["MessageProcessorThreadLayout"];
  SendEngineThreadLayout = values["SendEngineThreadLayout"];
  QueueParallelRecoveryThreadCount = zarn_config_unsigned(values["QueueParallelRecoveryThreadCount"]);
  QueueParallelRecoveryMemoryLimit = zarn_config_bytes(values["QueueParallelRecoveryMemoryLimit"]);
  SOWParallelRecoveryThreadCount = zarn_config_unsigned(values["SOWParallelRecoveryThreadCount"]);
  SOWParallelQueryThreadCount = zarn_config_unsigned(values["SOWParallelQueryThreadCount"]);
  SOWParallelExpirationThreadCount = zarn_config_unsigned(values["SOWParallelExpirationThreadCount"]);

  values.getBoolean("Enabled", Enabled, "enabled");
  const zarn_string recoveryThreads = queueRecoveryThreadCountText();
  values.getUnsigned("QueueParallelRecoveryThreadCount", QueueParallelRecoveryThreadCount, recoveryThreads);
  values.enforceMinimumUnsigned("QueueParallelRecoveryThreadCount", QueueParallelRecoveryThreadCount, "2");
  values.enforceMaximumUnsigned("QueueParallelRecoveryThreadCount", QueueParallelRecoveryThreadCount, recoveryThreads);
  values.getBytes("QueueParallelRecoveryMemoryLimit", QueueParallelRecoveryMemoryLimit,
                  queueRecoveryMemoryDefaultText());
  values.enforceMaximumBytes("QueueParallelRecoveryMemoryLimit", QueueParallelRecoveryMemoryLimit,
                             availableMemoryText());
  values.enforceMinimumBytes("QueueParallelRecoveryMemoryLimit", QueueParallelRecoveryMemoryLimit, "0");
}

}  // namespace zarn::zarn_config
