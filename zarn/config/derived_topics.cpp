#include "zarn/config/derived_topics.h"

#include "toolkit/util/string_utils.h"
#include "zarn/config/zarn_config.h"

namespace zarn::zarn_config {

namespace {

const zarn_string kPlaceholder("%n");

}  // namespace

derived_topic_node::derived_topic_node(xmlNodePtr node)
    : zarn_config_node(node, {"HashIndex"}),
      FileName(values["FileName"]),
      Name(values["Name"]),
      MessageType(values["MessageType"]),
      UnderlyingTopic(values["UnderlyingTopic"]) {}

void derived_topic_node::_readIndexesAndEnrichment() {
  HashIndex = zarn_config_node_vector<tTopicHashIndex>(xmlNode, "./HashIndex");
  HugePages = zarn_config_boolean(values["HugePages"]);
  Enrichment = zarn_config_node_vector<zarn_config_string>(xmlNode, "./Enrichment/Field");
  values["HashIndex"];
  values["Enrichment"];
}

void derived_topic_node::_checkIdentity() {
  Name = topicNameWithAlias(values);
  createParentPath(FileName);
  checkPathPermissions(FileName);
  missingElementError("UnderlyingTopic", UnderlyingTopic.set);
  missingElementError("Name", Name.set);
  checkTopicName(Name);
  missingElementError("MessageType", MessageType.set);
  checkMessageType(MessageType);
}

void derived_topic_node::_checkEnrichment() const {
  for (const zarn_config_string& field : Enrichment) {
    checkExpression("Enrichment", field);
    checkNoOfPrevious("Enrichment/Field", field);
  }
}

tConflatedTopic::tConflatedTopic(xmlNodePtr node)
    : derived_topic_node(node),
      Interval(values["Interval"]),
      Filter(values["Filter"]),
      TopicFormat(values["TopicFormat"]),
      topicPattern(values["TopicFormat"]) {
  _readIndexesAndEnrichment();
  _checkIdentity();
  values.getInterval("Interval", Interval, "5s");
  values.enforceMinimumInterval("Interval", Interval, "100ms");
  checkFilter(Filter);
  values.getBoolean("HugePages", HugePages, "disabled");
  _checkTopicFormat();
  _checkEnrichment();
}

void tConflatedTopic::_checkTopicFormat() const {
  if (!TopicFormat.set) return;
  const zarn_string topic =
      name + " '" + Name.value + "' on " + getConfigLocation(static_cast<std::uint64_t>(Name.line));
  const zarn_string opening = TopicFormat.name + " for " + topic;
  const zarn_string::size_type first = TopicFormat.value.find(kPlaceholder);
  if (first == zarn_string::npos) error(opening + " must contain %n as a placeholder for the topic.");
  if (first != TopicFormat.value.rfind(kPlaceholder)) {
    error(opening + " must contain only a single %n placeholder for the topic.");
  }
  if (TopicFormat.value == kPlaceholder) {
    error(opening + " must specify more than only %n to differentiate the conflated topic from the underlying topic.");
  }
  if (bex::string_utils::isRegex(TopicFormat.value)) error(opening + " cannot contain regular expression characters.");
  if (!HashIndex.empty()) {
    error(topic +
          " specifies HashIndex and TopicFormat which are mutually exclusive (conflated regex topics don't support "
          "HashIndex).");
  }
}

tUnionTopic::tUnionTopic(xmlNodePtr node) : derived_topic_node(node) {
  _readIndexesAndEnrichment();
  _checkIdentity();
  values.getBoolean("HugePages", HugePages, "disabled");
  _checkEnrichment();
}

}  // namespace zarn::zarn_config
