#pragma once

// CRC-32C for callers: `zarn::crc32c` names the variant of this build, the hardware one in the main build
// and the table-driven one in the compatibility build (ZARN_COMPAT_BUILD). Both give identical values.
#ifdef ZARN_COMPAT_BUILD
#include "zarn/crc/zarn_crc_nosse42.h"
namespace zarn {
namespace crc32c = crc_nosse42;
}
#else
#include "zarn/crc/zarn_sse42.h"
namespace zarn {
namespace crc32c = crc_sse42;
}
#endif
