#pragma once

#include <libxml/tree.h>

#include "zarn/config/zarn_config_node.h"

namespace zarn::zarn_config {

// Tuning/Flags: switches of the bookmark subscriptions.
class tTuningFlags : public zarn_config_node {
 public:
  tTuningFlags() = default;
  explicit tTuningFlags(xmlNodePtr node);

  // Whether a subscribe command's out-of-focus option is checked against its bookmark.
  zarn_config_boolean BookmarkSubscribeOOFOptionValidation;
  zarn_config_boolean BookmarkBufferCache;
};

}  // namespace zarn::zarn_config
