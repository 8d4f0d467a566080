#include "zarn/config/config_replication_protocol.h"

namespace zarn::_zarn_config_detail {

bool isReplicationProtocol(const zarn_string& name) {
  return name == "zarn-replication" || name == "zarn-replication-secure";
}

}  // namespace zarn::_zarn_config_detail
