#include "zarn/config/config_tuning_transport.h"

namespace zarn::zarn_config {

tTuningTransport::tTuningTransport(xmlNodePtr node) : zarn_config_node(node) {
  MaxOverflowByteCount = zarn_config_bytes(values["MaxOverflowByteCount"]);
  values.getBytes("MaxOverflowByteCount", MaxOverflowByteCount, "0");
}

}  // namespace zarn::zarn_config
