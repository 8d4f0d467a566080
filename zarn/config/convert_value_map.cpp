#include "zarn/config/convert_value_map.h"

namespace zarn::zarn_config {

void convertValueMap(const value_map& map, bex::target_settings& out) {
  out.clear();
  for (const auto& [name, value] : map.entries()) out.emplace(name, bex::friendly_value(value.value));
}

}  // namespace zarn::zarn_config
