#include "zarn/config/config_reasons.h"

#include "zarn/config/zarn_config.h"

namespace zarn::zarn_config {

void reportReasons(const zarn_string& head, const std::vector<zarn_string>& reasons) {
  if (reasons.empty()) return;
  zarn_string text = head;
  for (const zarn_string& reason : reasons) text += "  - " + reason + "\n";
  error(text);
}

}  // namespace zarn::zarn_config
