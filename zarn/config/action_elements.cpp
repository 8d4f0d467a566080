#include "zarn/config/action_elements.h"

#include "zarn/config/config_element_messages.h"
#include "zarn/config/config_services.h"
#include "zarn/config/zarn_config.h"
#include "zarn/config/zarn_config_node_vector.h"

namespace zarn::zarn_config {

tActionOn::tActionOn(xmlNodePtr node) : module_backed_element(node) { missingElementError("Module", Module.set); }

tActionDo::tActionDo(xmlNodePtr node) : module_backed_element(node) { missingElementError("Module", Module.set); }

tAction::tAction(xmlNodePtr node) : zarn_config_node(node, {"Do", "On", "If"}) {
  if (xmlNode != nullptr) {
    triggers = zarn_config_node_vector<tActionOn>(xmlNode, "./On");
    steps = zarn_config_node_vector<tActionDo>(xmlNode, "./Do|./If");
  }
  for (const char* child : {"On", "Do", "If"}) values[child];
  missingElementsError("On", triggers);
  missingElementsError("Do", steps);
  if (!g_isGlobalInit) return;
  std::vector<zarn_string> reasons;
  services().registerAction(*this, reasons);
  if (!reasons.empty()) loadFailureError(*this, "Module", reasons);
}

}  // namespace zarn::zarn_config
