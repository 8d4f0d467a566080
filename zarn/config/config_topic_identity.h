#pragma once

#include "toolkit/util/zarn_string.h"
#include "zarn/config/value_map.h"

namespace zarn::_zarn_config_detail {

// True for the server's own statistics topics, "/ZARN/ClientStatus" and "/ZARN/SOWStats"; always false while
// validation is disabled.
bool isStatisticsTopic(const zarn_string& topic);

// Whether two topic-bearing elements name the same topic: equal `topicKey` ("Topic" unless the elements
// name their topic otherwise) values once leading '/' characters are removed, and equal "MessageType"
// values. Absent values are empty; the lookups are recorded in both maps.
bool isSameTopic(const zarn_config::value_map& a, const zarn_config::value_map& b, const char* topicKey = "Topic");

}  // namespace zarn::_zarn_config_detail
