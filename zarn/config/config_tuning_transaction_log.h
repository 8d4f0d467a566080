#pragma once

#include <libxml/tree.h>

#include "zarn/config/zarn_config_node.h"

namespace zarn::zarn_config {

// Tuning/TransactionLog: how journal cursors read, the threads that inflate and index journals, and the
// journal's page cache.
class tTuningTransactionLog : public zarn_config_node {
 public:
  tTuningTransactionLog() = default;
  explicit tTuningTransactionLog(xmlNodePtr node);

  zarn_config_unsigned CursorMaxReadBatchCount;
  zarn_config_interval CursorMaxReadTime;
  zarn_config_unsigned JournalInflateThreadCount;
  zarn_config_unsigned JournalIndexCreateThreadCount;
  // Looked at for the word "topic", in any case.
  zarn_config_string Indexing;
  // The share of the host's memory at start-up that the journal's page cache may hold.
  zarn_config_percent JournalPageCacheMemoryPercent;

 private:
  void _readThreadCount(const zarn_string& key, zarn_config_unsigned& member, const zarn_string& maximum);
};

}  // namespace zarn::zarn_config
