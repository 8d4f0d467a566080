#include "zarn/config/config_proprietary.h"

namespace zarn::zarn_config {

tZARNProprietary::tZARNProprietary(xmlNodePtr node) : zarn_config_node(node) {
  LogonVersion = zarn_config_unsigned(values["LogonVersion"]);
  ZARNVersion = values["ZARNVersion"];
}

}  // namespace zarn::zarn_config
