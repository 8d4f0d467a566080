#include "zarn/config/config_tuning.h"

#include "zarn/config/config_select_node.h"

namespace zarn::zarn_config {

// The sections are built in this order, which is the order of their messages, not the order of the members.
tTuning::tTuning(xmlNodePtr node) : zarn_config_node(node) {
  Matching = tTuningMatching(selectNode(node, "./Matching"));
  SOW = tTuningSOW(selectNode(node, "./SOW"));
  Queue = tTuningQueue(selectNode(node, "./Queue"));
  Cache = tTuningCache(selectNode(node, "./Cache"));
  NUMA = tTuningNUMA(selectNode(node, "./NUMA"));
  System = tTuningSystem(selectNode(node, "./System"));
  Transport = tTuningTransport(selectNode(node, "./Transport"));
  Replication = tTuningReplication(selectNode(node, "./Replication"));
  MessageCache = tTuningMessageCache(selectNode(node, "./MessageCache"));
  Flags = tTuningFlags(selectNode(node, "./Flags"));
  TransactionLog = tTuningTransactionLog(selectNode(node, "./TransactionLog"));
  Admin = tTuningAdmin(selectNode(node, "./Admin"));
  // Asked for only so that the unrecognised-child report knows the names.
  for (const char* section : {"Matching", "SOW", "Cache", "NUMA", "System", "Tuning", "Replication", "MessageCache",
                              "Flags", "TransactionLog", "SQL"}) {
    values[section];
  }
}

}  // namespace zarn::zarn_config
