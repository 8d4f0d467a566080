#include "zarn/config/config_reference_texts.h"

namespace zarn::_zarn_config_detail {

zarn_string blankReason(const zarn_string& text) {
  if (text.empty()) return " (it is empty).";
  if (text[0] == ' ') return " (it begins with whitespace).";
  return zarn_string();
}

bool isXPath(const zarn_string& text) { return !text.empty() && text[0] == '/'; }

zarn_string notAnXPath(const zarn_string& text) {
  const zarn_string reason = blankReason(text);
  return " was not a valid XPath" + (reason.empty() ? zarn_string(" (it should begin with a '/' character).") : reason);
}

}  // namespace zarn::_zarn_config_detail
