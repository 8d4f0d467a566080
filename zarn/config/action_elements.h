#pragma once

#include <libxml/tree.h>

#include <vector>

#include "zarn/config/module_options.h"

namespace zarn::zarn_config {

// A trigger of an action: the module that fires it and its options.
class tActionOn : public module_backed_element {
 public:
  tActionOn() = default;
  explicit tActionOn(xmlNodePtr node);
};

// A step of an action, a Do or an If (told apart by the step's XML name): its module and options.
class tActionDo : public module_backed_element {
 public:
  tActionDo() = default;
  explicit tActionDo(xmlNodePtr node);
};

// A chain of action steps run when one of its triggers fires. Built while the process loads its own
// configuration, it hands itself to the action framework.
class tAction : public zarn_config_node {
 public:
  tAction() = default;
  explicit tAction(xmlNodePtr node);

  std::vector<tActionOn> triggers;
  // The Do and If steps in document order.
  std::vector<tActionDo> steps;
};

}  // namespace zarn::zarn_config
