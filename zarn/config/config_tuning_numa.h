#pragma once

#include <libxml/tree.h>

#include "zarn/config/zarn_config_node.h"

namespace zarn::zarn_config {

// Tuning/NUMA: whether threads are placed on processors and NUMA nodes, the thread counts of the engine's
// pools and the processor layouts of its main threads. A count of 0 (not configured) leaves the number to
// the NUMA plan; the environment's layout variables take precedence over the layouts here.
class tTuningNUMA : public zarn_config_node {
 public:
  tTuningNUMA() = default;
  explicit tTuningNUMA(xmlNodePtr node);

  zarn_config_boolean Enabled;
  zarn_config_unsigned AggregationThreadCount;
  zarn_config_unsigned EmbeddedClientProcessingThreadCount;
  zarn_config_unsigned ViewThreadCount;
  zarn_config_unsigned DetachedSubProcessingThreadCount;
  zarn_config_unsigned BookmarkSubProcessingThreadCount;
  zarn_config_unsigned BookmarkCatchUpSubProcessingThreadCount;
  zarn_config_string PublishEngineThreadLayout;
  zarn_config_string MessageProcessorThreadLayout;
  zarn_config_string SendEngineThreadLayout;
  zarn_config_unsigned QueueParallelRecoveryThreadCount;
  zarn_config_bytes QueueParallelRecoveryMemoryLimit;
  zarn_config_unsigned SOWParallelRecoveryThreadCount;
  zarn_config_unsigned SOWParallelQueryThreadCount;
  zarn_config_unsigned SOWParallelExpirationThreadCount;
};

}  // namespace zarn::zarn_config
