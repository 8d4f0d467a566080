#include "zarn/auth/zarn_entitlement.h"

namespace zarn {

void zarn_entitlement::registerModule(const zarn_string&, const zarn_string&, const zarn_config::value_map&,
                                      std::vector<zarn_string>&) {
  // STAND-IN: the component binds the module's entry points with the options under the name; until it exists
  // nothing is bound and registering reports nothing.
}

}  // namespace zarn
