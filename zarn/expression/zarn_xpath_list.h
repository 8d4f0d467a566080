#pragma once

#include <vector>

#include "toolkit/util/zarn_string.h"

namespace zarn {

// Field paths in the order a bracketed path list names them.
using zarn_xpath_list = std::vector<zarn_string>;

}  // namespace zarn
