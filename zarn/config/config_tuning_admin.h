#pragma once

#include <libxml/tree.h>

#include "zarn/config/zarn_config_node.h"

namespace zarn::zarn_config {

// Tuning/Admin/Statistics/Indexing: whether the statistics database is indexed.
class tTuningStatisticsIndexing : public zarn_config_node {
 public:
  tTuningStatisticsIndexing() = default;
  explicit tTuningStatisticsIndexing(xmlNodePtr node);

  zarn_config_boolean Enabled;
};

// Tuning/Admin/Statistics.
class tTuningStatistics : public zarn_config_node {
 public:
  tTuningStatistics() = default;
  explicit tTuningStatistics(xmlNodePtr node);

  tTuningStatisticsIndexing Indexing;
};

// Tuning/Admin: only the statistics tuning; the admin interface itself is the top-level Admin section.
class tTuningAdmin : public zarn_config_node {
 public:
  tTuningAdmin() = default;
  explicit tTuningAdmin(xmlNodePtr node);

  tTuningStatistics Statistics;
};

}  // namespace zarn::zarn_config
