#include "zarn/config/config_tuning_system.h"

namespace zarn::zarn_config {

tTuningSystem::tTuningSystem(xmlNodePtr node) : zarn_config_node(node) {
  DefaultThreadStackSize = zarn_config_bytes(values["DefaultThreadStackSize"]);
  HugePages = zarn_config_boolean(values["HugePages"]);
  values.getBoolean("HugePages", HugePages, "disabled");
  values.getBytes("DefaultThreadStackSize", DefaultThreadStackSize, "128KB");
  values.enforceMinimumBytes("DefaultThreadStackSize", DefaultThreadStackSize, "128KB");
}

}  // namespace zarn::zarn_config
