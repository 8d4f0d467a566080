#pragma once

#include "toolkit/util/zarn_string.h"

namespace bex::error {

// The system's text for an error number; "Unknown errno value: " and the number for a number the
// system does not know. Thread-safe.
zarn::zarn_string strerror(int err);

}  // namespace bex::error
