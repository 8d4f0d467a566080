#include "zarn/config/config_tuning_admin.h"

#include "zarn/config/config_select_node.h"

namespace zarn::zarn_config {

tTuningStatisticsIndexing::tTuningStatisticsIndexing(xmlNodePtr node) : zarn_config_node(node) {
  Enabled = zarn_config_boolean(values["Enabled"]);
  values.getBoolean("Enabled", Enabled, "disabled");
}

tTuningStatistics::tTuningStatistics(xmlNodePtr node)
    : zarn_config_node(node), Indexing(selectNode(node, "./Indexing")) {
  // Asked for only so that the unrecognised-child report knows the name.
  values["Indexing"];
}

tTuningAdmin::tTuningAdmin(xmlNodePtr node) : zarn_config_node(node), Statistics(selectNode(node, "./Statistics")) {
  // Asked for only so that the unrecognised-child report knows the name.
  values["Admin"];
}

}  // namespace zarn::zarn_config
