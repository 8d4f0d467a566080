#include "zarn/config/config_tuning_message_cache.h"

namespace zarn::zarn_config {

tTuningMessageCache::tTuningMessageCache(xmlNodePtr node) : zarn_config_node(node) {
  MinReclaimInterval = zarn_config_interval(values["MinReclaimInterval"]);
  MaxReclaimProcessingTime = zarn_config_interval(values["MaxReclaimProcessingTime"]);
  MaxActiveByteCount = zarn_config_bytes(values["MaxActiveByteCount"]);
  values.getInterval("MinReclaimInterval", MinReclaimInterval, "100ms");
  values.enforceMinimumInterval("MinReclaimInterval", MinReclaimInterval, "100us");
  values.enforceMaximumInterval("MinReclaimInterval", MinReclaimInterval, "5s");
  values.getInterval("MaxReclaimProcessingTime", MaxReclaimProcessingTime, "100us");
  values.enforceMinimumInterval("MaxReclaimProcessingTime", MaxReclaimProcessingTime, "0us");
  values.enforceMaximumInterval("MaxReclaimProcessingTime", MaxReclaimProcessingTime, "1s");
  values.getBytes("MaxActiveByteCount", MaxActiveByteCount, "128MB");
  values.enforceMinimumBytes("MaxActiveByteCount", MaxActiveByteCount, "1MB");
  values.enforceMaximumBytes("MaxActiveByteCount", MaxActiveByteCount, "1GB");
}

}  // namespace zarn::zarn_config
