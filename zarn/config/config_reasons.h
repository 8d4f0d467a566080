#pragma once

#include <vector>

#include "toolkit/util/zarn_string.h"

namespace zarn::zarn_config {

// Reports the reasons another component gave for refusing something as one error: `head` (ending in
// ":\n"), then "  - <reason>\n" for each. Nothing when there are none.
void reportReasons(const zarn_string& head, const std::vector<zarn_string>& reasons);

}  // namespace zarn::zarn_config
