#pragma once

#include "toolkit/util/zarn_string.h"
#include "zarn/engine/zarn_version.h"

namespace zarn {

// The minimum versions of replication peers: which peers are supported at all, and which may receive
// routing and transfer commands.
class zarn_supported_version {
 public:
  // "5.3.5.25".
  static const zarn_string& minSupportedVersionString();
  // 5.3.5.17: peers below it are not sent routing information.
  static const zarn_version& minRoutingCommandVersion();
  // 5.3.6.0.
  static const zarn_version& minTransferCommandVersion();
};

}  // namespace zarn
