#include "toolkit/util/base/cstring.h"
#include "toolkit/util/string_utils.h"
#include "zarn/config/config_element_messages.h"
#include "zarn/config/zarn_config.h"
#include "zarn/config/zarn_config_data.h"
#include "zarn/config/zarn_config_node.h"

namespace zarn::zarn_config {

namespace {

zarn_string joined(const std::vector<zarn_string>& texts) {
  zarn_string text;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i != 0) text += ",";
    text += texts[i];
  }
  return text;
}

bool isAllowed(const zarn_string& text, const std::vector<zarn_string>& allowed) {
  for (const zarn_string& candidate : allowed) {
    if (candidate == text) return true;
  }
  return false;
}

zarn_string location(std::int32_t line) { return getConfigLocation(static_cast<std::uint64_t>(line)); }

}  // namespace

zarn_string zarn_config_node::_messagePrefix(const zarn_string& key, std::int32_t valueLine) const {
  return name + "." + key + " on " + location(valueLine);
}

void zarn_config_node::checkOneOf(const zarn_string& key, const zarn_config_string& value,
                                  const std::vector<zarn_string>& allowed) const {
  if (!isValidationEnabled() || isAllowed(value.value, allowed)) return;
  error(_messagePrefix(key, value.line) + " must be one of [" + joined(allowed) + "].");
}

void zarn_config_node::checkOneOrMoreOf(const zarn_string& key, const zarn_config_string& value,
                                        const std::vector<zarn_string>& allowed) const {
  if (!isValidationEnabled()) return;
  std::vector<bex::base::cstring> pieces;
  bex::string_utils::tokenize(bex::base::cstring(value.value), pieces, ',');
  for (const bex::base::cstring& piece : pieces) {
    if (isAllowed(zarn_string(piece.data(), piece.size()), allowed)) continue;
    error(_messagePrefix(key, value.line) + " must be one or more of [" + joined(allowed) + "].");
  }
}

void zarn_config_node::checkUnique(const zarn_string& key, const std::vector<zarn_config_string>& values) const {
  if (!isValidationEnabled()) return;
  for (std::size_t i = 0; i < values.size(); ++i) {
    for (std::size_t j = i + 1; j < values.size(); ++j) {
      if (values[i].value != values[j].value) continue;
      sameValueError(name, key, static_cast<std::uint64_t>(values[i].line), static_cast<std::uint64_t>(values[j].line),
                     values[i].value);
    }
  }
}

void zarn_config_node::checkMessageType(const zarn_config_string& value) const {
  if (!isValidationEnabled()) return;
  // A tool that reads a text without the manager knows no message types.
  const config_name_set known = isValid() ? zarn_config_data::global().validMessageTypes : config_name_set();
  if (known.count(value.value) != 0) return;
  zarn_string text =
      value.set ? _messagePrefix(value.name, value.line) : name + ".MessageType on " + getConfigLocation(line);
  text += " must be one of the following:\n";
  for (const zarn_string& knownName : known) text += "  - " + knownName + "\n";
  error(text);
}

void zarn_config_node::missingElementError(const zarn_string& childName, bool childPresent) const {
  if (childPresent) return;
  zarn_string text = name.empty() ? zarn_string("The ZARN configuration") : name;
  if (line != 0) text += " on " + getConfigLocation(line);
  error(text + " needs to specify a " + childName + ".");
}

}  // namespace zarn::zarn_config
