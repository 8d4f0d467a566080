#include "zarn/module/zarn_action_manager.h"

namespace zarn {

void zarn_action_manager::registerAction(const zarn_config::tAction&, std::vector<zarn_string>&) {
  // STAND-IN: the action manager creates the action's chain and binds the modules of its Do, If and On
  // steps; until it exists no action is armed and registering reports nothing.
}

}  // namespace zarn
