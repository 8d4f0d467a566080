#include "zarn/auth/zarn_authentication.h"

namespace zarn {

void zarn_authentication::registerModule(const zarn_string&, const zarn_string&, const zarn_config::value_map&,
                                         std::vector<zarn_string>&) {
  // STAND-IN: the component binds the module's entry points with the options under the name; until it exists
  // nothing is bound and registering reports nothing.
}

zarn_string zarn_authentication::moduleName(const zarn_string&) {
  // STAND-IN: the component answers the module of the context registered for the name; nothing is registered.
  return zarn_string();
}

}  // namespace zarn
