#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/util/zarn_string.h"
#include "zarn/config/zarn_config_node.h"

namespace zarn::zarn_config {

// "<element>.<child> on <location of the child's line>"; for an absent child, `key` and the element's line.
zarn_string childMessagePrefix(const zarn_config_node& element, const zarn_string& key,
                               const zarn_config_string& value);

// "<element>.<key> on <location of first> and <location of second> have the same value of '<value>'. They must
// be unique."
void sameValueError(const zarn_string& element, const zarn_string& key, std::uint64_t first, std::uint64_t second,
                    const zarn_string& value);

// One error for the reasons another component gave: `head` (ending in ":\n") and one "  - <reason>\n" line
// per reason.
void reasonsError(const zarn_string& head, const std::vector<zarn_string>& reasons);

// The error for a module or library that another component refused: "<element>.<child> on <location of
// the element> failed to load because:\n" and the reasons.
void loadFailureError(const zarn_config_node& element, const zarn_string& child,
                      const std::vector<zarn_string>& reasons);

}  // namespace zarn::zarn_config
