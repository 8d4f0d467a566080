#include "zarn/config/view_definition.h"

#include <algorithm>

#include "zarn/config/_zarn_config_manager.h"
#include "zarn/config/config_reference_texts.h"
#include "zarn/config/config_services.h"
#include "zarn/config/sow_sizing_children.h"
#include "zarn/config/zarn_config.h"
#include "zarn/expression/zarn_expression_parser.h"

namespace zarn::zarn_config {

namespace {

using _zarn_config_detail::blankReason;
using _zarn_config_detail::isXPath;
using _zarn_config_detail::notAnXPath;

const char* const kJoinSyntax = " Permitted syntax must follow the form: '[topic1]./field'='[topic2]./field'";

zarn_string location(std::int64_t line) { return getConfigLocation(static_cast<std::uint64_t>(line)); }

bool hasTopicSeparator(const zarn_string& side) {
  return side.find("./") != zarn_string::npos || side.find(".[/") != zarn_string::npos;
}

}  // namespace

tViewDefinition::tViewDefinition(xmlNodePtr node) : zarn_config_node(node, {"HashIndex"}) {
  _readChildren();
  Name = topicNameWithAlias(values);
  createParentPath(FileName);
  checkPathPermissions(FileName);
  missingElementError("Name", Name.set);
  checkTopicName(Name);
  checkFilter(Filter);
  const topic_clause clause = _readUnderlyingClause();
  if (!Join.empty() && !Filter.value.empty()) {
    error(name + " on " + location(static_cast<std::int64_t>(line)) + " cannot specify both Joins and a Filter.");
  }
  _recordLegacySizing();
  missingElementError("MessageType", MessageType.set);
  checkMessageType(MessageType);
  _checkFields("Projection/Field", Projection);
  _checkFields("Grouping/Field", Grouping);
  values.getString("KeyDomain", KeyDomain, Name.value);
  readIncrementSize(values, IncrementSize);
  checkUnique("Field", Projection);
  _checkDuplicateOutputFields();
  checkUnique("Field", Grouping);
  checkUnique("Field", Join);
  if (isValidationEnabled()) {
    for (const zarn_config_string& field : Projection) _checkUnderlyingClause(field, clause);
    for (const zarn_config_string& field : Grouping) _checkUnderlyingClause(field, clause);
  }
  readSlabSize(values, SlabSize, RecordSize, InitialSize, "1MB");
  if (Conflation.set && Conflation.value != "none" && Conflation.value != "inline") {
    error(name + " has an invalid Conflation value of " + Conflation.value + " on " + location(Conflation.line) +
          ".\n");
  }
  for (const zarn_config_string& field : Projection) _checkClauses("Projection/Field", field);
  for (const zarn_config_string& field : Grouping) {
    _checkNoAlias(field);
    _checkClauses("Grouping/Field", field);
  }
  values.getUnsigned("Concurrency", Concurrency, "1");
  values.getBoolean("JoinNullEquivalency", JoinNullEquivalency, "disabled");
  values.getBoolean("HugePages", HugePages, "disabled");
}

void tViewDefinition::_readChildren() {
  FileName = values["FileName"];
  Name = values["Name"];
  MessageType = values["MessageType"];
  UnderlyingTopic = values["UnderlyingTopic"];
  Filter = values["Filter"];
  KeyDomain = values["KeyDomain"];
  readSizingChildren(values, RecordSize, InitialSize, IncrementSize, SlabSize, SlabsPerMapping);
  Conflation = values["Conflation"];
  Concurrency = zarn_config_unsigned(values["Concurrency"]);
  JoinNullEquivalency = zarn_config_boolean(values["JoinNullEquivalency"]);
  HugePages = zarn_config_boolean(values["HugePages"]);

  Projection = zarn_config_node_vector<zarn_config_string>(xmlNode, "./Projection/Field");
  Grouping = zarn_config_node_vector<zarn_config_string>(xmlNode, "./Grouping/Field");
  Join = zarn_config_node_vector<zarn_config_string>(xmlNode, "./UnderlyingTopic/Join");
  HashIndex = zarn_config_node_vector<tTopicHashIndex>(xmlNode, "./HashIndex");
  for (const char* consulted : {"Projection", "Grouping", "UnderlyingTopic", "HashIndex"}) values[consulted];
}

tViewDefinition::topic_clause tViewDefinition::_readUnderlyingClause() const {
  topic_clause clause;
  if (Join.empty()) {
    missingElementError("UnderlyingTopic", UnderlyingTopic.set);
    zarn_string messageType;
    zarn_string topic;
    zarn_expression_parser::parseTopic(UnderlyingTopic.value, messageType, topic);
    clause.emplace_back(messageType.empty() ? MessageType.value : messageType, topic);
    return clause;
  }
  // With joins the underlying topics are the joins' sides; the element itself holds only the Join children.
  if (!UnderlyingTopic.value.empty()) {
    error(name + " on " + location(static_cast<std::int64_t>(line)) + " is incorrectly placed.");
  }
  if (!isValidationEnabled()) return clause;
  for (const zarn_config_string& join : Join) _checkJoin(join, clause);
  return clause;
}

void tViewDefinition::_checkJoin(const zarn_config_string& join, topic_clause& clause) const {
  const zarn_string prefix = _messagePrefix(join.name, join.line);
  const zarn_string::size_type equals = join.value.find('=');
  if (equals == zarn_string::npos) {
    error(prefix + " was not a valid topic." + kJoinSyntax);
    return;
  }
  const zarn_string sides[] = {join.value.substr(0, equals), join.value.substr(equals + 1)};
  bool separated = true;
  for (const zarn_string& side : sides) {
    if (hasTopicSeparator(side)) {
      parseTopicField(side, name, join.name, join.line, MessageType.value, clause);
    } else {
      separated = false;
    }
  }
  if (!separated) error(prefix + " was not a valid topic." + blankReason(join.value) + kJoinSyntax);
  std::pair<zarn_string, zarn_string> read[2];
  for (int i = 0; i < 2; ++i) {
    zarn_string field;
    zarn_expression_parser::parseTopicKeyExpression(sides[i], read[i].first, read[i].second, field);
    if (read[i].first.empty()) read[i].first = MessageType.value;
    if (!read[i].second.empty()) clause.push_back(read[i]);
  }
  // Sides that name no topic were reported above; only two named topics can be the same one.
  if (!read[0].second.empty() && read[0] == read[1]) {
    error(prefix + " is a self-join. Self-joins are not permitted.");
  }
}

void tViewDefinition::_recordLegacySizing() const {
  _zarn_config_detail::_zarn_config_impl* config = _zarn_config_detail::globalImpl();
  if (!g_isGlobalInit || config == nullptr) return;
  const auto sizing = legacySizing(Name.value, RecordSize, InitialSize, IncrementSize);
  if (sizing) config->recordLegacyViewSizing(*sizing);
}

void tViewDefinition::_checkFields(const char* child, const std::vector<zarn_config_string>& fields) const {
  missingElementsError(child, fields);
  if (!isValidationEnabled()) return;
  for (const zarn_config_string& field : fields) _checkProjectionField(child, field);
}

void tViewDefinition::_checkProjectionField(const char* child, const zarn_config_string& field) const {
  if (!field.set) return;
  const zarn_string prefix = _messagePrefix(child, field.line);
  if (!services().projectionCompiles(field.value)) error(prefix + " has an invalid clause. '" + field.value + "'");
  if (services().projectionHasNonDeterministicAggregate(field.value)) {
    error(prefix + " computes an aggregate over a non-deterministic function, which is not supported. '" + field.value +
          "'");
  }
  for (const zarn_string& reference : services().projectionFieldReferences(field.value)) {
    zarn_string topic;
    zarn_string path;
    const std::size_t separator = zarn_expression_parser::setTopicAndKey(reference, topic, path);
    if (separator == zarn_string::npos) continue;
    if (separator == 0 || topic.empty() || topic[0] == ' ') {
      error(prefix + " was not a valid topic" + blankReason(topic) +
            " Permitted formats are one of: '[topic]./field', 'topic./field', or '[topic].[/field]'.");
    }
    if (!isXPath(path)) error(prefix + " (" + path + ") " + notAnXPath(path));
  }
}

void tViewDefinition::_checkDuplicateOutputFields() const {
  if (!isValidationEnabled()) return;
  config_name_set written;
  for (const zarn_config_string& field : Projection) {
    for (const zarn_string& output : services().projectionOutputFields(field.value)) {
      zarn_string topic;
      zarn_string path;
      zarn_expression_parser::setTopicAndKey(output, topic, path);
      const zarn_string counted = path.empty() ? output : path;
      if (written.insert(counted).second) continue;
      error(_messagePrefix("Field", field.line) + " has a duplicate definition for field '" + counted +
            "'. It must be unique.");
    }
  }
}

void tViewDefinition::_checkUnderlyingClause(const zarn_config_string& field, const topic_clause& clause) const {
  std::vector<zarn_topic_key_alias> references;
  if (!services().projectionQualifiedReferences(field.value, references)) {
    error(_messagePrefix(field.name, field.line) + " is invalid.");
  }
  for (const zarn_topic_key_alias& reference : references) {
    const zarn_string& messageType = reference.messageType.empty() ? MessageType.value : reference.messageType;
    bool matches = clause.empty();
    if (reference.topic.empty()) {
      matches = matches || clause.size() == 1 || reference.field.empty();
    } else {
      matches = matches ||
                std::find(clause.begin(), clause.end(), std::make_pair(messageType, reference.topic)) != clause.end();
    }
    if (matches) continue;
    const zarn_string& named = reference.topic.empty() ? reference.field : reference.topic;
    error(name + "." + field.name + " (" + named + ") on " + location(field.line) +
          " does not match any topic in the UnderlyingTopic clause.");
  }
}

void tViewDefinition::_checkNoAlias(const zarn_config_string& field) const {
  if (!isValidationEnabled() || !field.set ||
      !services().projectionHasNode(field.value, zarn_expression_parser::kAliasClause)) {
    return;
  }
  error(_messagePrefix("Grouping/Field", field.line) + " may not include an AS clause. '" + field.value + "'");
}

void tViewDefinition::_checkClauses(const char* child, const zarn_config_string& field) const {
  checkNoOfPrevious(child, field);
  checkNoHint(child, field);
}

}  // namespace zarn::zarn_config
