#pragma once

#include <libxml/tree.h>

#include "zarn/config/config_tuning_admin.h"
#include "zarn/config/config_tuning_cache.h"
#include "zarn/config/config_tuning_flags.h"
#include "zarn/config/config_tuning_matching.h"
#include "zarn/config/config_tuning_message_cache.h"
#include "zarn/config/config_tuning_numa.h"
#include "zarn/config/config_tuning_queue.h"
#include "zarn/config/config_tuning_replication.h"
#include "zarn/config/config_tuning_sow.h"
#include "zarn/config/config_tuning_system.h"
#include "zarn/config/config_tuning_transaction_log.h"
#include "zarn/config/config_tuning_transport.h"
#include "zarn/config/zarn_config_node.h"

namespace zarn::zarn_config {

// The Tuning section: one element per child section, each holding its defaults when the section (or the
// whole Tuning element) is absent. It has no values of its own.
class tTuning : public zarn_config_node {
 public:
  tTuning() = default;
  explicit tTuning(xmlNodePtr node);

  tTuningMatching Matching;
  tTuningSOW SOW;
  tTuningQueue Queue;
  tTuningCache Cache;
  tTuningNUMA NUMA;
  tTuningSystem System;
  tTuningReplication Replication;
  tTuningFlags Flags;
  tTuningTransport Transport;
  tTuningTransactionLog TransactionLog;
  tTuningMessageCache MessageCache;
  tTuningAdmin Admin;
};

}  // namespace zarn::zarn_config
