#include "sdk/include/zarn_api.h"
#include "zarn/engine/zarn_version.h"
#include "zarn/module/zarn_version_compare.h"

extern "C" int zarn_compare_version(const char* version) {
  return zarn::_zarn_module_detail::compareVersions(zarn::zarn_get_version(), version);
}
