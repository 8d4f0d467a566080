#include "zarn/config/config_tuning_flags.h"

namespace zarn::zarn_config {

tTuningFlags::tTuningFlags(xmlNodePtr node) : zarn_config_node(node) {
  BookmarkSubscribeOOFOptionValidation = zarn_config_boolean(values["BookmarkSubscribeOOFOptionValidation"]);
  values.getBoolean("BookmarkSubscribeOOFOptionValidation", BookmarkSubscribeOOFOptionValidation, "enabled");
  BookmarkBufferCache = zarn_config_boolean(values["BookmarkBufferCache"]);
  values.getBoolean("BookmarkBufferCache", BookmarkBufferCache, "enabled");
}

}  // namespace zarn::zarn_config
