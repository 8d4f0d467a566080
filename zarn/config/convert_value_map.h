#pragma once

#include "toolkit/logger/targets/target_settings.h"
#include "zarn/config/value_map.h"

namespace zarn::zarn_config {

// An element's children as the option map of the logger or a module: each name with its text, the first
// occurrence of a repeated name winning. `out` is emptied first; the map's name records are untouched.
void convertValueMap(const value_map& map, bex::target_settings& out);

}  // namespace zarn::zarn_config
