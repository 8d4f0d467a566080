#pragma once

#include <libxml/tree.h>

#include <cstdint>

#include "toolkit/util/zarn_string.h"

namespace zarn::zarn_config {

// One setting's text with where it came from: the element that held it and the element's line, which the
// readers' messages quote, and whether the setting was given at all.
class zarn_config_string {
 public:
  zarn_config_string() = default;
  // From an element: its direct text and CDATA children, trimmed; set when they are not empty before
  // trimming, so an empty element is unset and one holding only white space is set and empty. A null node
  // or one that is not an element gives an unset value with line 0.
  explicit zarn_config_string(xmlNodePtr node);
  // A given text, trimmed; always set.
  zarn_config_string(const char* text, const zarn_string& name, std::int32_t line);
  zarn_config_string(const zarn_string& text, const zarn_string& name, std::int32_t line);

  zarn_string value;
  zarn_string name;
  std::int32_t line = 0;
  bool set = false;
};

}  // namespace zarn::zarn_config
