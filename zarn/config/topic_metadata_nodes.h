#pragma once

#include <libxml/tree.h>

#include <vector>

#include "zarn/config/zarn_config_node.h"
#include "zarn/config/zarn_config_node_vector.h"

namespace zarn::zarn_config {

// How long and how finely past versions of each SOW record are kept: a topic's History child. Built from
// no element it is not present and carries the defaults, a window of 213503 days and no granularity.
class tTopicDefinitionHistory : public zarn_config_node {
 public:
  explicit tTopicDefinitionHistory(xmlNodePtr node = nullptr);

  zarn_config_interval Window;
  zarn_config_interval Granularity;
};

// A set of fields on which the SOW keeps a hash index: one HashIndex child of a topic-like definition.
class tTopicHashIndex : public zarn_config_node {
 public:
  explicit tTopicHashIndex(xmlNodePtr node);

  std::vector<zarn_config_string> Key;
};

// A light reading of any topic-like element (topic, queue, view, replica, conflated topic, union): what the
// definition-order check needs to tell whether a derived topic names topics defined before it.
class tTopicOrderValidationNode : public zarn_config_node {
 public:
  explicit tTopicOrderValidationNode(xmlNodePtr node);

  zarn_config_string Name;
  zarn_config_string UnderlyingTopic;
  zarn_config_string MessageType;
  std::vector<zarn_config_string> Join;
};

// Every topic-like element of a document, whether under TopicMetaData or SOW, in document order.
extern const char* const kTopicOrderValidationXPath;

// The Name of a topic-like element, or its Topic child when Name is unset; a set Name is also recorded under
// Topic so that both spellings look the same to readers of the value map.
zarn_config_string topicNameWithAlias(value_map& values);

}  // namespace zarn::zarn_config
