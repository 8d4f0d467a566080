#include "zarn/config/config_tuning_cache.h"

namespace zarn::zarn_config {

tTuningCache::tTuningCache(xmlNodePtr node) : zarn_config_node(node) {
  Directory = values["Directory"];
  if (!Directory.value.empty()) createPath(Directory);
}

}  // namespace zarn::zarn_config
