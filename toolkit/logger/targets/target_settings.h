#pragma once

#include <map>

#include "toolkit/logger/targets/friendly_value.h"
#include "toolkit/util/zarn_string.h"

namespace bex {

// The settings of one configured log target ("Protocol", "Level",
// "FileName", ...), keyed byte by byte and case-sensitively.
using target_settings = std::map<zarn::zarn_string, friendly_value>;

// The text of `key`, or the empty text when the key is absent. Absent and
// empty mean the same to every target.
const zarn::zarn_string& settingText(const target_settings& settings, const char* key);

}  // namespace bex
