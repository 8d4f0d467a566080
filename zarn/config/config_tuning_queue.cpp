#include "zarn/config/config_tuning_queue.h"

namespace zarn::zarn_config {

tTuningQueue::tTuningQueue(xmlNodePtr node) : zarn_config_node(node) {
  FileBackedMetadata = zarn_config_boolean(values["FileBackedMetadata"]);
  values.getBoolean("FileBackedMetadata", FileBackedMetadata, "disabled");
  QueueDeliveryFlushInterval = zarn_config_interval(values["QueueDeliveryFlushInterval"]);
  values.getInterval("QueueDeliveryFlushInterval", QueueDeliveryFlushInterval, "250us");
  values.enforceMinimumInterval("QueueDeliveryFlushInterval", QueueDeliveryFlushInterval, "1us");
  values.enforceMaximumInterval("QueueDeliveryFlushInterval", QueueDeliveryFlushInterval, "10ms");
}

}  // namespace zarn::zarn_config
