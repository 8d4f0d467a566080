#include "zarn/config/config_tuning_replication.h"

namespace zarn::zarn_config {

tTuningReplication::tTuningReplication(xmlNodePtr node) : zarn_config_node(node) {
  AckConflationInterval = zarn_config_interval(values["AckConflationInterval"]);
  if (AckConflationInterval.valid) {
    values.enforceMinimumInterval("AckConflationInterval", AckConflationInterval, "1us");
    values.enforceMaximumInterval("AckConflationInterval", AckConflationInterval, "1s");
  }
  ConfigErrorReconnectDelay = zarn_config_interval(values["ConfigErrorReconnectDelay"]);
  values.getInterval("ConfigErrorReconnectDelay", ConfigErrorReconnectDelay, "30s");
  values.enforceMaximumInterval("ConfigErrorReconnectDelay", ConfigErrorReconnectDelay, "60s");
  NoProgressTimeout = zarn_config_interval(values["NoProgressTimeout"]);
  values.getInterval("NoProgressTimeout", NoProgressTimeout, "30s");
  values.enforceMinimumInterval("NoProgressTimeout", NoProgressTimeout, "30s");
  values.enforceMaximumInterval("NoProgressTimeout", NoProgressTimeout, "3600s");
  ProcessingThreadCount = zarn_config_unsigned(values["ProcessingThreadCount"]);
  MaxProtocolByteCount = zarn_config_bytes(values["MaxProtocolByteCount"]);
  if (MaxProtocolByteCount.valid) {
    values.enforceMinimumBytes("MaxProtocolByteCount", MaxProtocolByteCount, "4KB");
    values.enforceMaximumBytes("MaxProtocolByteCount", MaxProtocolByteCount, "2GB");
  }
  MinSyncDestinations = zarn_config_unsigned(values["MinSyncDestinations"]);
  RoutingPathCrossGroupPenalty = zarn_config_unsigned(values["RoutingPathCrossGroupPenalty"]);
  values.getUnsigned("RoutingPathCrossGroupPenalty", RoutingPathCrossGroupPenalty, "0");
  values.enforceMinimumUnsigned("RoutingPathCrossGroupPenalty", RoutingPathCrossGroupPenalty, "0");
  values.enforceMaximumUnsigned("RoutingPathCrossGroupPenalty", RoutingPathCrossGroupPenalty, "16");
}

}  // namespace zarn::zarn_config
