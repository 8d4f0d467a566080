#pragma once

#include "toolkit/util/zarn_string.h"

namespace zarn::zarn_config {

// A path value's time patterns ("%Y-%m-%d") expanded with the current local time; empty when the
// expansion is empty.
zarn_string strftime(const zarn_string& pattern);

}  // namespace zarn::zarn_config
