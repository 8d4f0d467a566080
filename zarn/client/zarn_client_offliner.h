#pragma once

#include "toolkit/util/zarn_string.h"

namespace zarn {

// Spools messages of slow clients to files while they catch up.
class zarn_client_offliner {
 public:
  // Removes from `directory` the spool files that earlier runs of the instance `name` left behind.
  static void removeFilesInPath(const zarn_string& name, const zarn_string& directory);
};

}  // namespace zarn
