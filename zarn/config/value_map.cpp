#include "zarn/config/value_map.h"

namespace zarn::zarn_config {

zarn_config_string value_map::operator[](const zarn_string& name) const {
  const auto found = _entries.find(name);
  if (found == _entries.end()) {
    _absent.insert(name);
    return zarn_config_string();
  }
  _found.insert(name);
  return found->second;
}

}  // namespace zarn::zarn_config
