#include "zarn/config/topic_metadata_nodes.h"

#include "zarn/config/zarn_config.h"

namespace zarn::zarn_config {

namespace {

constexpr std::uint64_t kNanosecondsPerMicrosecond = 1000;

std::vector<zarn_config_string> textsAt(xmlNodePtr context, const char* xpath) {
  return zarn_config_node_vector<zarn_config_string>(context, xpath);
}

}  // namespace

const char* const kTopicOrderValidationXPath =
    "/ZARNConfig/TopicMetaData/TopicDefinition|/ZARNConfig/TopicMetaData/Topic|"
    "/ZARNConfig/TopicMetaData/RegexTopic|/ZARNConfig/TopicMetaData/QueueDefinition|"
    "/ZARNConfig/TopicMetaData/Queue|/ZARNConfig/TopicMetaData/ViewDefinition|/ZARNConfig/TopicMetaData/View|"
    "/ZARNConfig/TopicMetaData/ReplicaDefinition|/ZARNConfig/TopicMetaData/ConflatedTopic|"
    "/ZARNConfig/TopicMetaData/Union|"
    "/ZARNConfig/SOW/TopicDefinition|/ZARNConfig/SOW/Topic|/ZARNConfig/SOW/RegexTopic|"
    "/ZARNConfig/SOW/QueueDefinition|/ZARNConfig/SOW/Queue|/ZARNConfig/SOW/ViewDefinition|/ZARNConfig/SOW/View|"
    "/ZARNConfig/SOW/ReplicaDefinition|/ZARNConfig/SOW/ConflatedTopic|/ZARNConfig/SOW/Union";

zarn_config_string topicNameWithAlias(value_map& values) {
  const zarn_config_string name = values["Name"];
  if (!name.set) return values["Topic"];
  values.add("Topic", name);
  return name;
}

tTopicDefinitionHistory::tTopicDefinitionHistory(xmlNodePtr node)
    : zarn_config_node(node), Window(values["Window"]), Granularity(values["Granularity"]) {
  values.getInterval("Window", Window, "213503d");
  values.getInterval("Granularity", Granularity, "0s");
  // Past versions are stamped in whole microseconds, so finer differences do not count.
  if (Window.value / kNanosecondsPerMicrosecond < Granularity.value / kNanosecondsPerMicrosecond) {
    error(_messagePrefix("Granularity", Granularity.line) + " contains a value greater than its Window value.");
  }
}

tTopicHashIndex::tTopicHashIndex(xmlNodePtr node) : zarn_config_node(node, {"Key"}), Key(textsAt(xmlNode, "./Key")) {
  values["Key"];
  missingElementsError("Key", Key);
  checkXPaths(Key);
  checkUnique("Key", Key);
}

tTopicOrderValidationNode::tTopicOrderValidationNode(xmlNodePtr node)
    : zarn_config_node(node, {"Key", "Index", "HashIndex"}),
      UnderlyingTopic(values["UnderlyingTopic"]),
      MessageType(values["MessageType"]),
      Join(textsAt(xmlNode, "./UnderlyingTopic/Join")) {
  values["UnderlyingTopic"];
  Name = topicNameWithAlias(values);
}

}  // namespace zarn::zarn_config
