#pragma once

#include <vector>

#include "toolkit/util/zarn_string.h"
#include "zarn/config/value_map.h"

namespace zarn {

// The entitlement component: the module that grants access to topics, per transport or interface name.
class zarn_entitlement {
 public:
  // Binds the named loaded module with `options` under `name`, unless `name` has one already; texts
  // describing why it could not are appended to `reasons`.
  static void registerModule(const zarn_string& name, const zarn_string& module, const zarn_config::value_map& options,
                             std::vector<zarn_string>& reasons);
};

}  // namespace zarn
