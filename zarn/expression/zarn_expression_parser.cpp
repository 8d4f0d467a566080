#include "zarn/expression/zarn_expression_parser.h"

#include <charconv>
#include <vector>

#include "zarn/config/zarn_config.h"
#include "zarn/config/zarn_config_data.h"

namespace zarn {

namespace {

constexpr std::size_t npos = zarn_string::npos;

bool isBlank(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }

// Without the blanks " \r\n\t" at both ends; a text of blanks only stays as it is.
zarn_string trim(const zarn_string& text) {
  std::size_t first = 0;
  while (first < text.size() && isBlank(text[first])) ++first;
  if (first == text.size()) return text;
  std::size_t end = text.size();
  while (isBlank(text[end - 1])) --end;
  return zarn_string(text, first, end - first);
}

// The configured message-type names, in configuration order.
std::vector<zarn_string> messageTypeNames() {
  if (!zarn_config::isValid()) return {};
  std::vector<zarn_string> names;
  for (const auto& type : zarn_config_data::global().messageTypes) names.push_back(type.Name.value);
  return names;
}

// Where `name` stands in `text` enclosed in "[" and "]" at its first occurrence; npos when it does not.
std::size_t bracketedPosition(const zarn_string& text, const zarn_string& name) {
  const std::size_t at = text.find(name);
  if (at == npos || at == 0 || text[at - 1] != '[') return npos;
  const std::size_t after = at + name.size();
  return after < text.size() && text[after] == ']' ? at : npos;
}

// The topic before the separator at `separator`: a part ending in ']' is the text between the first '['
// of `text` and that ']'.
zarn_string topicBefore(const zarn_string& text, std::size_t separator) {
  const std::size_t open = text.find('[');
  const bool bracketed = text[separator - 1] == ']' && open != npos && open < separator - 1;
  if (!bracketed) return zarn_string(text, 0, separator);
  return zarn_string(text, open + 1, separator - 1 - (open + 1));
}

}  // namespace

bool zarn_expression_parser::hasNode(const zarn_ast_pointer& tree, unsigned long) {
  if (tree.get() == nullptr || !tree->isFull()) return false;
  // STAND-IN: the expression parser walks a full tree depth first for a node of the kind; no tree is full
  // until it parses.
  return false;
}

void zarn_expression_parser::parseTopic(const zarn_string& text, zarn_string& messageType, zarn_string& topic) {
  const zarn_string trimmed = trim(text);
  if (trimmed.size() > 5) {
    for (const zarn_string& name : messageTypeNames()) {
      const std::size_t at = bracketedPosition(trimmed, name);
      if (at == npos) continue;
      messageType = name;
      const std::size_t start = at + name.size() + 3;
      if (name.size() + 5 < trimmed.size() && start < trimmed.size()) {
        topic = zarn_string(trimmed, start, trimmed.size() - 1 - start);
      }
    }
  }
  if (messageType.empty()) topic = trimmed;
}

bool zarn_expression_parser::parseTopicKeyExpression(const zarn_string& text, zarn_string& messageType,
                                                     zarn_string& topic, zarn_string& field) {
  const zarn_string trimmed = trim(text);
  if (trimmed.size() > 8) {
    for (const zarn_string& name : messageTypeNames()) {
      const std::size_t at = bracketedPosition(trimmed, name);
      if (at == npos) continue;
      messageType = name;
      if (name.size() + 8 >= trimmed.size()) continue;
      if (trimmed[name.size() + 2] != '.') return false;
      return setTopicAndKey(zarn_string(trimmed, at + name.size() + 2), topic, field) != 0;
    }
  }
  return setTopicAndKey(trimmed, topic, field) != 0;
}

std::size_t zarn_expression_parser::setTopicAndKey(const zarn_string& text, zarn_string& topic, zarn_string& key) {
  const zarn_string trimmed = trim(text);
  const std::size_t slash = trimmed.find("./");
  if (slash == 0) return 0;
  if (slash != npos) {
    topic = topicBefore(trimmed, slash);
    key = zarn_string(trimmed, slash + 1);
    return slash;
  }
  const std::size_t bracket = trimmed.find(".[/");
  if (bracket == npos || bracket < 3) {
    key = trimmed;
    return bracket == npos ? npos : 0;
  }
  topic = topicBefore(trimmed, bracket);
  key = zarn_string(trimmed, bracket + 2, trimmed.size() - 1 - (bracket + 2));
  return bracket;
}

bool zarn_expression_parser::parse_xpath_list(const zarn_string& text, zarn_xpath_list& list) {
  if (text.size() < 3 || text.front() != '[' || text.back() != ']') return false;
  // STAND-IN: the expression parser reads each entry with the field-path grammar and refuses a list with a
  // malformed path; until then the entries between the commas are taken as they are, blanks trimmed.
  std::size_t start = 1;
  const std::size_t close = text.size() - 1;
  while (start <= close) {
    std::size_t comma = text.find(',', start);
    if (comma == npos || comma > close) comma = close;
    list.push_back(trim(zarn_string(text, start, comma - start)));
    start = comma + 1;
  }
  return true;
}

bool zarn_expression_parser::parse_cpu_list(const zarn_string& text, std::vector<std::pair<int, int>>& ranges) {
  // STAND-IN: the expression parser reads the list with its processor-list grammar; until then a plain
  // reader of numbers and first-last ranges separated by commas, white space allowed only before the list.
  const char* p = text.begin();
  const char* const end = text.end();
  while (p != end && isBlank(*p)) ++p;
  const auto number = [&](int& value) {
    const auto [next, error] = std::from_chars(p, end, value);
    if (error != std::errc() || value < 0) return false;
    p = next;
    return true;
  };
  for (;;) {
    int first = 0;
    if (!number(first)) return false;
    int last = first;
    if (p != end && *p == '-') {
      ++p;
      if (!number(last)) return false;
    }
    ranges.emplace_back(first, last);
    if (p == end) return true;
    if (*p++ != ',') return false;
  }
}

// STAND-IN: the expression parser's grammar numbers its rule kinds; the alias rule's number is fixed there.
const unsigned long zarn_expression_parser::kAliasClause = 0;

bool zarn_expression_parser::parseTopicKeyAliasExpression(const zarn_string&, std::vector<zarn_topic_key_alias>&) {
  // STAND-IN: the expression parser parses the projection and lists its qualified field references; until then
  // a text names no references and is taken as parsed.
  return true;
}

void zarn_expression_parser::addMessageTypes() {
  // STAND-IN: the grammar fills its message type table from the global configuration's message types, in
  // list order, when the table is still empty.
}

}  // namespace zarn
