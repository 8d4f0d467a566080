#include "zarn/config/config_spool_files.h"

#include "zarn/config/config_services.h"
#include "zarn/config/zarn_config.h"
#include "zarn/config/zarn_config_data.h"

namespace zarn::_zarn_config_detail {

void removeInstanceSpoolFiles(const zarn_string& directory) {
  if (!zarn_config::g_isGlobalInit || !zarn_config::isValid()) return;
  const zarn_string& instanceName = zarn_config_data::global().Name.value;
  if (instanceName.empty()) return;
  zarn_config::services().removeFilesInPath(instanceName, directory);
}

}  // namespace zarn::_zarn_config_detail
