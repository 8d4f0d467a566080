#include "zarn/config/config_element_messages.h"

#include "zarn/config/zarn_config.h"

namespace zarn::zarn_config {

zarn_string childMessagePrefix(const zarn_config_node& element, const zarn_string& key,
                               const zarn_config_string& value) {
  if (!value.set) return element.name + "." + key + " on " + getConfigLocation(element.line);
  return element.name + "." + value.name + " on " + getConfigLocation(static_cast<std::uint64_t>(value.line));
}

void sameValueError(const zarn_string& element, const zarn_string& key, std::uint64_t first, std::uint64_t second,
                    const zarn_string& value) {
  error(element + "." + key + " on " + getConfigLocation(first) + " and " + getConfigLocation(second) +
        " have the same value of '" + value + "'. They must be unique.");
}

void reasonsError(const zarn_string& head, const std::vector<zarn_string>& reasons) {
  zarn_string text = head;
  for (const zarn_string& reason : reasons) text += "  - " + reason + "\n";
  error(text);
}

void loadFailureError(const zarn_config_node& element, const zarn_string& child,
                      const std::vector<zarn_string>& reasons) {
  reasonsError(element.name + "." + child + " on " + getConfigLocation(element.line) + " failed to load because:\n",
               reasons);
}

}  // namespace zarn::zarn_config
