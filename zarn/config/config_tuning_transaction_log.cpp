#include "zarn/config/config_tuning_transaction_log.h"

#include "zarn/config/config_host_limits.h"

namespace zarn::zarn_config {

tTuningTransactionLog::tTuningTransactionLog(xmlNodePtr node) : zarn_config_node(node) {
  CursorMaxReadBatchCount = zarn_config_unsigned(values["CursorMaxReadBatchCount"]);
  CursorMaxReadTime = zarn_config_interval(values["CursorMaxReadTime"]);
  JournalInflateThreadCount = zarn_config_unsigned(values["JournalInflateThreadCount"]);
  JournalIndexCreateThreadCount = zarn_config_unsigned(values["JournalIndexCreateThreadCount"]);
  Indexing = values["Indexing"];
  JournalPageCacheMemoryPercent = zarn_config_percent(values["JournalPageCacheMemoryPercent"]);

  values.getUnsigned("CursorMaxReadBatchCount", CursorMaxReadBatchCount, "128");
  values.enforceMinimumUnsigned("CursorMaxReadBatchCount", CursorMaxReadBatchCount, "0");
  values.enforceMaximumUnsigned("CursorMaxReadBatchCount", CursorMaxReadBatchCount, "128");
  values.getInterval("CursorMaxReadTime", CursorMaxReadTime, "50ms");
  values.enforceMinimumInterval("CursorMaxReadTime", CursorMaxReadTime, "1ms");
  values.enforceMaximumInterval("CursorMaxReadTime", CursorMaxReadTime, "1s");
  const zarn_string cores = physicalCoreCountText();
  _readThreadCount("JournalInflateThreadCount", JournalInflateThreadCount, cores);
  _readThreadCount("JournalIndexCreateThreadCount", JournalIndexCreateThreadCount, cores);
  values.getPercent("JournalPageCacheMemoryPercent", JournalPageCacheMemoryPercent, "10%");
  values.enforceMinimumPercent("JournalPageCacheMemoryPercent", JournalPageCacheMemoryPercent, ".01%");
  values.enforceMaximumPercent("JournalPageCacheMemoryPercent", JournalPageCacheMemoryPercent, "100%");
}

void tTuningTransactionLog::_readThreadCount(const zarn_string& key, zarn_config_unsigned& member,
                                             const zarn_string& maximum) {
  values.getUnsigned(key, member, "1");
  values.enforceMinimumUnsigned(key, member, "1");
  values.enforceMaximumUnsigned(key, member, maximum);
}

}  // namespace zarn::zarn_config
