#include "zarn/config/config_reference_texts.h"
#include "zarn/config/zarn_config.h"
#include "zarn/config/zarn_config_node.h"
#include "zarn/expression/zarn_expression_parser.h"

namespace zarn::zarn_config {

using _zarn_config_detail::blankReason;
using _zarn_config_detail::isXPath;
using _zarn_config_detail::notAnXPath;

void zarn_config_node::checkXPaths(const std::vector<zarn_config_string>& values) const {
  if (!isValidationEnabled()) return;
  for (const zarn_config_string& value : values) {
    if (!value.set || isXPath(value.value)) continue;
    error(_messagePrefix(value.name, value.line) + notAnXPath(value.value));
  }
}

void zarn_config_node::parseTopicField(const zarn_string& text, const zarn_string& elementName,
                                       const zarn_string& childName, std::int32_t line,
                                       const zarn_string& defaultMessageType,
                                       std::vector<std::pair<zarn_string, zarn_string>>& out) {
  zarn_string messageType;
  zarn_string topic;
  zarn_string field;
  zarn_expression_parser::parseTopicKeyExpression(text, messageType, topic, field);
  if (messageType.empty()) messageType = defaultMessageType;
  const zarn_string prefix =
      elementName + "." + childName + " on " + getConfigLocation(static_cast<std::uint64_t>(line));
  if (topic.empty()) {
    error(prefix + " was not a valid topic" + blankReason(text) +
          " Permitted formats are one of: '[topic]./field', 'topic./field', or '[topic].[/field]'.");
  }
  out.emplace_back(messageType, topic);
  if (!isXPath(field)) error(prefix + " (" + field + ") " + notAnXPath(field));
}

}  // namespace zarn::zarn_config
