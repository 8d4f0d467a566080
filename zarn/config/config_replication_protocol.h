#pragma once

#include "toolkit/util/zarn_string.h"

namespace zarn::_zarn_config_detail {

// True for the replication transport types, "zarn-replication" and "zarn-replication-secure" exactly.
bool isReplicationProtocol(const zarn_string& name);

}  // namespace zarn::_zarn_config_detail
