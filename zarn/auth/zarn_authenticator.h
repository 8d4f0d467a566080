#pragma once

#include <vector>

#include "toolkit/util/zarn_string.h"
#include "zarn/config/value_map.h"

namespace zarn {

// The authenticator component: the module that supplies the credentials of the server's own outgoing logons, per
// transport name.
class zarn_authenticator {
 public:
  // Binds the named loaded module with `options` under `name`, unless `name` has one already; texts
  // describing why it could not are appended to `reasons`.
  static void registerModule(const zarn_string& name, const zarn_string& module, const zarn_config::value_map& options,
                             std::vector<zarn_string>& reasons);
};

}  // namespace zarn
