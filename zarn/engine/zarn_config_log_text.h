#pragma once

#include "toolkit/util/zarn_string.h"

namespace zarn {

// The configuration text as the log may show it: the contents of every `Options` and `PrivateKey` element
// replaced by asterisks, since modules keep credentials there.
zarn_string maskedConfigText(const zarn_string& text);

}  // namespace zarn
