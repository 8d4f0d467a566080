#pragma once

#include <vector>

#include "toolkit/util/zarn_string.h"

namespace zarn {

namespace zarn_config {
class tAction;
}

// The action framework: chains of steps run when their triggers fire.
class zarn_action_manager {
 public:
  // Creates the action's chain and binds each step's and trigger's module; texts describing what went
  // wrong are appended to `errors`.
  static void registerAction(const zarn_config::tAction& action, std::vector<zarn_string>& errors);
};

}  // namespace zarn
