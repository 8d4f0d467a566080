#pragma once

#include "toolkit/util/zarn_string.h"

namespace bex::system {

// Ends the process after logging catalogue message 00-0041 ("ZARN encountered a fatal condition and is
// exiting: " + reason + "."), as ZARN_ABORT chooses. The record reaches standard error even before the
// logger exists. The text form allocates nothing of its own, so it serves exhausted-memory paths.
[[noreturn]] void abort(const char* reason);
[[noreturn]] void abort(const zarn::zarn_string& reason);

}  // namespace bex::system
