#pragma once

#include <libxml/tree.h>

#include "zarn/config/zarn_config_node.h"

namespace zarn::zarn_config {

// The DynamicSOW child of Admin: where topics defined at run time keep their SOW files. Dynamic SOW topics
// are enabled exactly when Directory is not empty.
class tDynamicSOW : public zarn_config_node {
 public:
  explicit tDynamicSOW(xmlNodePtr node);

  zarn_config_string Directory;
  zarn_config_string BackupDirectory;
};

}  // namespace zarn::zarn_config
