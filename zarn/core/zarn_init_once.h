#pragma once

#include "toolkit/util/system/init_once.h"

namespace zarn {

// The server components' holder of their one implementation object: the toolkit's holder under the name
// the components use (state 0 none, 1 being created, 2 ready, 3 being destroyed).
template <typename T>
using zarn_init_once = bex::system::init_once<T>;

}  // namespace zarn
