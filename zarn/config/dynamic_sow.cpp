#include "zarn/config/dynamic_sow.h"

namespace zarn::zarn_config {

tDynamicSOW::tDynamicSOW(xmlNodePtr node)
    : zarn_config_node(node), Directory(values["Directory"]), BackupDirectory(values["BackupDirectory"]) {
  for (zarn_config_string* directory : {&Directory, &BackupDirectory}) {
    if (!directory->value.empty()) createPath(*directory);
  }
}

}  // namespace zarn::zarn_config
