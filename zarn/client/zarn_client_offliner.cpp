#include "zarn/client/zarn_client_offliner.h"

namespace zarn {

void zarn_client_offliner::removeFilesInPath(const zarn_string&, const zarn_string&) {
  // STAND-IN: the client offliner removes the files named "<name>-..." whose owning process no longer runs;
  // until clients spool, there are none.
}

}  // namespace zarn
