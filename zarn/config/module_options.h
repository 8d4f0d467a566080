#pragma once

#include <libxml/tree.h>

#include "zarn/config/zarn_config_node.h"

namespace zarn::zarn_config {

// Child names that may repeat in elements handing their children to a module: every name but "Module".
inline constexpr const char* kAnyChildButModule = "^(?!(^Module$)).*$";

// The options block of a module-backed element: each child's name and text, in document order and with
// repeated names kept, handed to the module when it is initialised.
class tModuleOptions : public zarn_config_node {
 public:
  tModuleOptions() = default;
  explicit tModuleOptions(xmlNodePtr node);
};

// The options block of `owner`'s first "./Options" child (empty without one); marks "Options" as read.
tModuleOptions readModuleOptions(const zarn_config_node& owner);

// An element that names a module and its options (a key generator, a transport filter, an action step).
class module_backed_element : public zarn_config_node {
 public:
  module_backed_element() = default;
  explicit module_backed_element(xmlNodePtr node, std::vector<zarn_string> repeatableNames = {});

  zarn_config_string Module;
  tModuleOptions options;
};

}  // namespace zarn::zarn_config
