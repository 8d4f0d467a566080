#pragma once

namespace zarn {

// The server's version text (major.minor.maintenance.patch.build.revision), supplied by the build.
const char* zarn_get_version();

}  // namespace zarn
