#include "zarn/config/zarn_config_string.h"

#include "toolkit/util/convert.h"
#include "zarn/config/config_xml.h"

namespace zarn::zarn_config {

zarn_config_string::zarn_config_string(xmlNodePtr node) {
  if (node == nullptr || node->type != XML_ELEMENT_NODE) return;
  name = reinterpret_cast<const char*>(node->name);
  line = static_cast<std::int32_t>(xmlGetLineNo(node));
  value = bex::string_utils::trim_copy(_zarn_config_detail::directText(node, set));
}

zarn_config_string::zarn_config_string(const char* text, const zarn_string& name, std::int32_t line)
    : zarn_config_string(zarn_string(text), name, line) {}

zarn_config_string::zarn_config_string(const zarn_string& text, const zarn_string& name, std::int32_t line)
    : value(bex::string_utils::trim_copy(text)), name(name), line(line), set(true) {}

}  // namespace zarn::zarn_config
