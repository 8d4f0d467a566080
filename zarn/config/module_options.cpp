#include "zarn/config/module_options.h"

#include "zarn/config/config_select_node.h"

namespace zarn::zarn_config {

tModuleOptions::tModuleOptions(xmlNodePtr node) : zarn_config_node(node, {kAnyChildButModule}) {}

tModuleOptions readModuleOptions(const zarn_config_node& owner) {
  tModuleOptions options(selectNode(owner.xmlNode, "./Options"));
  owner.values["Options"];
  return options;
}

module_backed_element::module_backed_element(xmlNodePtr node, std::vector<zarn_string> repeatableNames)
    : zarn_config_node(node, std::move(repeatableNames)), Module(values["Module"]), options(readModuleOptions(*this)) {}

}  // namespace zarn::zarn_config
