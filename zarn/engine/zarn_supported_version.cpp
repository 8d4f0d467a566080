#include "zarn/engine/zarn_supported_version.h"

namespace zarn {

const zarn_string& zarn_supported_version::minSupportedVersionString() {
  static const zarn_string text("5.3.5.25");
  return text;
}

const zarn_version& zarn_supported_version::minRoutingCommandVersion() {
  static const zarn_version version(zarn_string("5.3.5.17"));
  return version;
}

const zarn_version& zarn_supported_version::minTransferCommandVersion() {
  static const zarn_version version(zarn_string("5.3.6.0"));
  return version;
}

}  // namespace zarn
