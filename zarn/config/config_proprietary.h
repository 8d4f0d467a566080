#pragma once

#include <libxml/tree.h>

#include "zarn/config/zarn_config_node.h"

namespace zarn::zarn_config {

// The values of the configuration text handed to replication peers: the logon version and the server
// version. Nothing is defaulted here; the manager fills in its own when it builds that text.
class tZARNProprietary : public zarn_config_node {
 public:
  tZARNProprietary() = default;
  explicit tZARNProprietary(xmlNodePtr node);

  zarn_config_unsigned LogonVersion;
  zarn_config_string ZARNVersion;
};

}  // namespace zarn::zarn_config
