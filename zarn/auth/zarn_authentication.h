#pragma once

#include <vector>

#include "toolkit/util/zarn_string.h"
#include "zarn/config/value_map.h"

namespace zarn {

// The authentication component: the module that checks a client's logon, per transport or interface name.
class zarn_authentication {
 public:
  // Binds the named loaded module with `options` under `name`, unless `name` has one already; texts
  // describing why it could not are appended to `reasons`.
  static void registerModule(const zarn_string& name, const zarn_string& module, const zarn_config::value_map& options,
                             std::vector<zarn_string>& reasons);
  // The module name registered for `name`; empty when there is none.
  static zarn_string moduleName(const zarn_string& name);
};

}  // namespace zarn
