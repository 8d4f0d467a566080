#pragma once

#include "toolkit/util/zarn_string.h"

// The reasons the reference checks give for a topic or field path that cannot be used.
namespace zarn::_zarn_config_detail {

// " (it is empty)." or " (it begins with whitespace)." for such a text; empty otherwise.
zarn_string blankReason(const zarn_string& text);
bool isXPath(const zarn_string& text);
// " was not a valid XPath" and why.
zarn_string notAnXPath(const zarn_string& text);

}  // namespace zarn::_zarn_config_detail
