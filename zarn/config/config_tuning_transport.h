#pragma once

#include <libxml/tree.h>

#include "zarn/config/zarn_config_node.h"

namespace zarn::zarn_config {

// Tuning/Transport: the client administration's overflow byte count.
class tTuningTransport : public zarn_config_node {
 public:
  tTuningTransport() = default;
  explicit tTuningTransport(xmlNodePtr node);

  zarn_config_bytes MaxOverflowByteCount;
};

}  // namespace zarn::zarn_config
