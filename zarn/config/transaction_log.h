#pragma once

#include <libxml/tree.h>

#include <vector>

#include "zarn/config/zarn_config_node.h"

namespace zarn::zarn_config {

// One Topic of the TransactionLog: a topic, of a message type, whose messages the journal records.
class tTransactionLogTopic : public zarn_config_node {
 public:
  explicit tTransactionLogTopic(xmlNodePtr node);

  zarn_config_string Name;
  zarn_config_string MessageType;
};

// The journal: where its files live, how large they are, how often they are flushed, whether direct I/O is
// used and which topics are recorded. Without a TransactionLog element the node is not present and no
// journal is kept. While validating, the journal directory is created and tested with a write.
class tTransactionLog : public zarn_config_node {
 public:
  tTransactionLog() = default;
  explicit tTransactionLog(xmlNodePtr node);

  // The start-up write test of `directory` with synchronous, and when `direct` is true direct, writes; an error
  // naming the directory value when the device cannot take them.
  void validateJournalDirectory(const zarn_config_string& directory, const zarn_config_boolean& direct) const;

  zarn_config_string JournalDirectory;
  zarn_config_string JournalArchiveDirectory;
  zarn_config_string MetadataIndexing;
  zarn_config_unsigned PreallocatedJournalFiles;
  zarn_config_bytes JournalSize;
  zarn_config_unsigned BatchSize;
  zarn_config_interval FlushInterval;
  zarn_config_interval MaxFlushRequestTimeout;
  // The O_DIRECT child; the system's open flag of that name takes the name itself.
  zarn_config_boolean ODirect;
  zarn_config_boolean TxCheckpointEnabled;
  zarn_config_bytes CompressedJournalCacheMemoryLimit;
  zarn_config_string NameInUsePreference;
  zarn_config_interval InactiveClientAckExpiration;
  std::vector<tTransactionLogTopic> topics;

 private:
  void _readChildren();
  void _limitCompressedJournalCache();
  void _readJournalSize();
  void _readJournal();
  void _checkDirectories();
  void _checkTopicsDistinct() const;
};

}  // namespace zarn::zarn_config
