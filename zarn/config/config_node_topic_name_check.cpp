#include "zarn/config/zarn_config.h"
#include "zarn/config/zarn_config_node.h"
#include "zarn/view/zarn_control.h"

namespace zarn::zarn_config {

void zarn_config_node::checkTopicName(const zarn_config_string& value) const {
  if (!isValidationEnabled() || !value.set) return;
  const zarn_string prefix = _messagePrefix(value.name, value.line);
  if (value.value.empty()) {
    error(prefix + " was not a valid topic name (it is empty).");
    return;
  }
  // "/*" reads like a wildcard but as a regular expression it only repeats the slash.
  if (value.value.size() > 2 && value.value.substr(value.value.size() - 2) == "/*") {
    warning(prefix + " has a suffix of '/*' which is a common mistake. Add a '$' to the end to suppress this.");
  }
  if (value.value == control::topicName()) {
    error(prefix + " is a reserved topic name. Use Admin/DynamicSOW to configure dynamic SOW functionality.");
  }
}

}  // namespace zarn::zarn_config
