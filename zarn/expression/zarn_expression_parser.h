#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "toolkit/util/zarn_string.h"
#include "zarn/expression/zarn_ast.h"
#include "zarn/expression/zarn_xpath_list.h"

namespace zarn {

// One field reference of a projection: its topic qualifier, the field and its message-type qualifier, each
// empty when not written.
struct zarn_topic_key_alias {
  zarn_string topic;
  zarn_string field;
  zarn_string messageType;
};

// The parsers of the expression language and of the small texts that name topics and fields in the
// configuration: a message type in square brackets, a topic and a field path.
class zarn_expression_parser {
 public:
  // Projection-tree node kinds the configuration looks for.
  static constexpr unsigned long kOfPreviousClause = 87;
  static constexpr unsigned long kHintClause = 91;
  // The alias node of an AS clause.
  static const unsigned long kAliasClause;

  // True when the tree is full and its root or a node below it has the rule kind.
  static bool hasNode(const zarn_ast_pointer& tree, unsigned long kind);

  // "[type].[topic]" gives the configured message type and the topic; any other text is the topic.
  static void parseTopic(const zarn_string& text, zarn_string& messageType, zarn_string& topic);
  // A field reference with an optional leading "[type]." of a configured message type, split by
  // setTopicAndKey; false when the split failed.
  static bool parseTopicKeyExpression(const zarn_string& text, zarn_string& messageType, zarn_string& topic,
                                      zarn_string& field);
  // Splits "topic./field" or "topic.[/field]" (the topic may be bracketed). Returns the separator's position;
  // npos when there is none (the whole text is the field); 0 when the split failed.
  static std::size_t setTopicAndKey(const zarn_string& text, zarn_string& topic, zarn_string& key);
  // A bracketed, comma-separated list of field paths ("[" ... "]") into `list`; false for any other text.
  static bool parse_xpath_list(const zarn_string& text, zarn_xpath_list& list);
  // A processor list ("0-3,8"; white space before it skipped): one (first, last) pair per item appended to
  // `ranges`, a single number giving first = last. True only when the whole text matched.
  static bool parse_cpu_list(const zarn_string& text, std::vector<std::pair<int, int>>& ranges);
  // Parses `text` as a projection and lists its field references, a configured message type moved from the
  // topic qualifier to its own; true when the text parsed whole.
  static bool parseTopicKeyAliasExpression(const zarn_string& text, std::vector<zarn_topic_key_alias>& fields);
  // Makes the global configuration's message type names known to the grammar, once.
  static void addMessageTypes();
};

}  // namespace zarn
