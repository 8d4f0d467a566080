#include "zarn/engine/zarn_version.h"

namespace zarn {

const char* zarn_get_version() {
  // STAND-IN: the engine's version component returns the release's version text supplied by the build.
  return "1.0.0.0";
}

}  // namespace zarn
