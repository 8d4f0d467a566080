#pragma once

#include <libxml/tree.h>

#include <vector>

#include "zarn/config/topic_metadata_nodes.h"
#include "zarn/config/zarn_config_node.h"

namespace zarn::zarn_config {

// One SOW topic, or with Pattern a family of topics named by a regular expression, whose latest message per
// key the server keeps: a TopicDefinition or Topic element, from the configuration file or published at
// run time. Every child is read with its default, limits and checks; problems are reported, never thrown.
class tTopicDefinition : public zarn_config_node {
 public:
  explicit tTopicDefinition(xmlNodePtr node);

  zarn_config_string FileName;
  zarn_config_string Name;
  zarn_config_string MessageType;
  zarn_config_string Pattern;
  zarn_config_string KeyDomain;
  zarn_config_bytes RecordSize;
  zarn_config_unsigned InitialSize;
  zarn_config_unsigned IncrementSize;
  zarn_config_bytes SlabSize;
  zarn_config_unsigned SlabsPerMapping;
  zarn_config_unsigned InitialSlabCount;
  zarn_config_unsigned ExpectedKeyCountHint;
  // Valid only when the topic's records expire.
  zarn_config_interval Expiration;
  zarn_config_string Durability;
  zarn_config_string RecoveryPoint;
  zarn_config_string RekeyPolicy;
  std::vector<zarn_config_string> Key;
  std::vector<zarn_config_string> Index;
  std::vector<tTopicHashIndex> HashIndex;
  tTopicDefinitionHistory History;
  // The KeyGenerator child: its Module and, under Options, the module's settings.
  zarn_config_node KeyGenerator;
  zarn_config_boolean IndexCoalesce;
  zarn_config_boolean DataCoalesce;
  zarn_config_boolean StartupSanity;
  zarn_config_boolean HugePages;
  std::vector<zarn_config_string> Preprocessing;
  std::vector<zarn_config_string> Enrichment;

 private:
  void _readChildren();
  void _reportPatternExclusions();
  void _readDurability();
  void _checkRecoveryAndRekeyPolicies();
  void _checkHashIndexesAgainstKey() const;
  void _readExpiration();
  void _checkFileName();
  void _recordLegacySizing() const;
  void _readExpectedKeyCountHint();
  void _registerKeyGenerator() const;
  void _checkGeneratedKeysSupported() const;
  void _checkProjections() const;
};

}  // namespace zarn::zarn_config
