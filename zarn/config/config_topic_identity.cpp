#include "zarn/config/config_topic_identity.h"

#include "toolkit/util/convert.h"
#include "zarn/config/zarn_config.h"

namespace zarn::_zarn_config_detail {

namespace {

zarn_string topicWithoutLeadingSlashes(const zarn_config::value_map& values, const char* topicKey) {
  zarn_string topic = values[topicKey].value;
  bex::string_utils::ltrim(topic, '/');
  return topic;
}

}  // namespace

bool isStatisticsTopic(const zarn_string& topic) {
  return zarn_config::isValidationEnabled() && (topic == "/ZARN/ClientStatus" || topic == "/ZARN/SOWStats");
}

bool isSameTopic(const zarn_config::value_map& a, const zarn_config::value_map& b, const char* topicKey) {
  const bool sameTopic = topicWithoutLeadingSlashes(a, topicKey) == topicWithoutLeadingSlashes(b, topicKey);
  const bool sameMessageType = a["MessageType"].value == b["MessageType"].value;
  return sameTopic && sameMessageType;
}

}  // namespace zarn::_zarn_config_detail
