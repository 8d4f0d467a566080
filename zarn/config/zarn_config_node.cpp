#include "zarn/config/zarn_config_node.h"

#include <algorithm>
#include <mutex>
#include <numeric>

#include "toolkit/util/string_utils.h"
#include "zarn/config/config_pattern_match.h"
#include "zarn/config/zarn_config.h"

namespace zarn::zarn_config {

std::vector<zarn_config_node*> zarn_config_node::config_nodes;
bex::adaptive_mutex zarn_config_node::config_nodes_lock;

namespace {

constexpr std::uint32_t kSuggestionDistance = 2;

bool isCloseName(const zarn_string& written, const zarn_string& asked) {
  return edit_distance(written, asked) <= kSuggestionDistance ||
         bex::string_utils::toLower(written) == bex::string_utils::toLower(asked);
}

// The first name a reader missed that is close to `written`; null when there is none.
const zarn_string* suggestionFor(const zarn_string& written, const config_name_set& absent) {
  for (const zarn_string& asked : absent) {
    if (isCloseName(written, asked)) return &asked;
  }
  return nullptr;
}

}  // namespace

zarn_config_node::zarn_config_node(xmlNodePtr node, std::vector<zarn_string> repeatable)
    : repeatableNames(std::move(repeatable)) {
  repeatableNames.emplace_back("Include");
  while (node != nullptr && node->type == XML_COMMENT_NODE) node = node->next;
  if (node == nullptr || node->type != XML_ELEMENT_NODE) return;
  present = true;
  name = reinterpret_cast<const char*>(node->name);
  line = static_cast<std::uint64_t>(xmlGetLineNo(node));
  values.setElementName(name);
  xmlNode = node;
  for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    const zarn_config_string value(child);
    if (values.contains(value.name) && !_isRepeatable(value.name)) {
      warning(value.name + " appears multiple times unexpectedly [" +
              getConfigLocation(static_cast<std::uint64_t>(value.line)) + "].");
    }
    values.add(value.name, value);
  }
  _register();
}

zarn_config_node::zarn_config_node(const zarn_string& elementName, std::vector<zarn_string> repeatable)
    : name(elementName), present(true), repeatableNames(std::move(repeatable)) {
  repeatableNames.emplace_back("Include");
  values.setElementName(name);
  _register();
}

zarn_config_node::zarn_config_node(const zarn_config_node& other)
    : values(other.values),
      name(other.name),
      line(other.line),
      present(other.present),
      repeatableNames(other.repeatableNames) {
  _register();
}

zarn_config_node& zarn_config_node::operator=(const zarn_config_node& other) {
  if (this == &other) return *this;
  values = other.values;
  name = other.name;
  line = other.line;
  present = other.present;
  repeatableNames = other.repeatableNames;
  xmlNode = nullptr;
  if (present) {
    _register();
  } else {
    _deregister();
  }
  return *this;
}

zarn_config_node::~zarn_config_node() { _deregister(); }

bool zarn_config_node::_isRepeatable(const zarn_string& childName) const {
  return std::any_of(repeatableNames.begin(), repeatableNames.end(), [&](const zarn_string& repeatable) {
    return repeatable == childName ||
           (bex::string_utils::isRegex(repeatable) && _zarn_config_detail::matchesPattern(repeatable, childName));
  });
}

void zarn_config_node::_register() {
  if (!present) return;
  const std::lock_guard<bex::adaptive_mutex> guard(config_nodes_lock);
  if (std::find(config_nodes.begin(), config_nodes.end(), this) == config_nodes.end()) config_nodes.push_back(this);
}

void zarn_config_node::_deregister() {
  const std::lock_guard<bex::adaptive_mutex> guard(config_nodes_lock);
  const auto found = std::find(config_nodes.begin(), config_nodes.end(), this);
  if (found != config_nodes.end()) config_nodes.erase(found);
}

std::size_t zarn_config_node::registeredCount() {
  const std::lock_guard<bex::adaptive_mutex> guard(config_nodes_lock);
  return config_nodes.size();
}

void zarn_config_node::reportUnrecognizedChildren() {
  if (!isValidationEnabled()) return;
  const std::lock_guard<bex::adaptive_mutex> guard(config_nodes_lock);
  for (const zarn_config_node* node : config_nodes) {
    if (!node->present || node->line == 0) continue;
    for (const auto& [childName, value] : node->values.entries()) {
      if (!value.set || value.line == 0) continue;
      if (node->values.foundNames().count(childName) != 0 || node->values.skippedNames().count(childName) != 0) {
        continue;
      }
      if (const zarn_string* asked = suggestionFor(childName, node->values.absentNames())) {
        warning(childName + " on " + getConfigLocation(static_cast<std::uint64_t>(value.line)) +
                " is unrecognized (did you mean '" + *asked + "'?)");
      }
    }
  }
}

std::uint32_t edit_distance(const zarn_string& a, const zarn_string& b) {
  std::vector<std::uint32_t> previous(b.size() + 1);
  std::vector<std::uint32_t> current(b.size() + 1);
  std::iota(previous.begin(), previous.end(), 0u);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = static_cast<std::uint32_t>(i);
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::uint32_t substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0u : 1u);
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
    }
    std::swap(previous, current);
  }
  return previous[b.size()];
}

}  // namespace zarn::zarn_config
