#include "zarn/config/config_pattern_match.h"

#include "toolkit/util/regex.h"

namespace zarn::_zarn_config_detail {

bool matchesPattern(const zarn_string& pattern, const zarn_string& text) {
  bex::regex expression;
  return expression._init(pattern.data(), pattern.size()) && expression.match(text.data(), text.size());
}

}  // namespace zarn::_zarn_config_detail
