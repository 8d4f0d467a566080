#pragma once

#include <libxml/tree.h>

#include <vector>

#include "zarn/config/topic_metadata_nodes.h"
#include "zarn/config/zarn_config_node.h"

namespace zarn::zarn_config {

// What conflated and union topics share: a topic of their own over an underlying topic, with an optional
// SOW file, hash indexes, huge pages and enrichment fields.
class derived_topic_node : public zarn_config_node {
 public:
  zarn_config_string FileName;
  zarn_config_string Name;
  zarn_config_string MessageType;
  zarn_config_string UnderlyingTopic;
  std::vector<tTopicHashIndex> HashIndex;
  zarn_config_boolean HugePages;
  std::vector<zarn_config_string> Enrichment;

 protected:
  // Reads FileName, Name, MessageType and UnderlyingTopic.
  explicit derived_topic_node(xmlNodePtr node);
  // The hash indexes, HugePages and the enrichment fields.
  void _readIndexesAndEnrichment();
  // The Name/Topic alias, the file path, the required children and the topic name and message type checks.
  void _checkIdentity();
  // Each enrichment field compiles and does not look at previous values.
  void _checkEnrichment() const;
};

// A topic whose records are those of an underlying SOW topic conflated over an interval: a ConflatedTopic
// or ReplicaDefinition element. Over a pattern SOW topic, TopicFormat names the conflated topics, with "%n"
// standing for the underlying topic's name.
class tConflatedTopic : public derived_topic_node {
 public:
  explicit tConflatedTopic(xmlNodePtr node);

  zarn_config_interval Interval;
  zarn_config_string Filter;
  zarn_config_string TopicFormat;
  // The regular expression naming the conflated topics once populateConflatedTopicPattern has run; until then
  // TopicFormat as written.
  zarn_config_string topicPattern;

 private:
  void _checkTopicFormat() const;
};

// A union topic over an underlying topic text, stored as written: a Union element.
class tUnionTopic : public derived_topic_node {
 public:
  explicit tUnionTopic(xmlNodePtr node);
};

}  // namespace zarn::zarn_config
