#pragma once

#include <libxml/tree.h>

#include <utility>
#include <vector>

#include "zarn/config/topic_metadata_nodes.h"
#include "zarn/config/zarn_config_node.h"

namespace zarn::zarn_config {

// One view: a topic whose records are projected and grouped from one underlying topic, or from several
// joined on fields, optionally filtered and conflated. A ViewDefinition or View element, from the
// configuration file or published at run time. Only the texts are kept; what is parsed out of them serves
// the checks.
class tViewDefinition : public zarn_config_node {
 public:
  explicit tViewDefinition(xmlNodePtr node);

  zarn_config_string FileName;
  zarn_config_string Name;
  zarn_config_string MessageType;
  zarn_config_string UnderlyingTopic;
  zarn_config_string Filter;
  zarn_config_string KeyDomain;
  zarn_config_bytes RecordSize;
  zarn_config_unsigned InitialSize;
  zarn_config_unsigned IncrementSize;
  zarn_config_bytes SlabSize;
  zarn_config_unsigned SlabsPerMapping;
  std::vector<zarn_config_string> Projection;
  std::vector<zarn_config_string> Grouping;
  std::vector<zarn_config_string> Join;
  std::vector<tTopicHashIndex> HashIndex;
  zarn_config_string Conflation;
  zarn_config_unsigned Concurrency;
  zarn_config_boolean JoinNullEquivalency;
  zarn_config_boolean HugePages;

 private:
  // The (message type, topic) pairs of the topics the view reads.
  using topic_clause = std::vector<std::pair<zarn_string, zarn_string>>;

  void _readChildren();
  topic_clause _readUnderlyingClause() const;
  void _checkJoin(const zarn_config_string& join, topic_clause& clause) const;
  void _recordLegacySizing() const;
  void _checkFields(const char* child, const std::vector<zarn_config_string>& fields) const;
  void _checkProjectionField(const char* child, const zarn_config_string& field) const;
  void _checkDuplicateOutputFields() const;
  void _checkUnderlyingClause(const zarn_config_string& field, const topic_clause& clause) const;
  // A grouping field names a field; it may not rename it.
  void _checkNoAlias(const zarn_config_string& field) const;
  void _checkClauses(const char* child, const zarn_config_string& field) const;
};

}  // namespace zarn::zarn_config
