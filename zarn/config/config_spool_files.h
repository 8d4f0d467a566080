#pragma once

#include "toolkit/util/zarn_string.h"

namespace zarn::_zarn_config_detail {

// While the process loads its own configuration, removes from `directory` the client spool files that
// earlier runs of this instance left: files named after the configured Name and a hyphen. Nothing happens
// for another configuration text or while Name is empty, which would match other programs' files.
void removeInstanceSpoolFiles(const zarn_string& directory);

}  // namespace zarn::_zarn_config_detail
