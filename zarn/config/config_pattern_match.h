#pragma once

#include "toolkit/util/zarn_string.h"

namespace zarn::_zarn_config_detail {

// Whether `pattern`, compiled as written, finds a match anywhere in `text`; a pattern that does not compile
// matches nothing.
bool matchesPattern(const zarn_string& pattern, const zarn_string& text);

}  // namespace zarn::_zarn_config_detail
