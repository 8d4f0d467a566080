#include "zarn/config/_zarn_config_impl.h"
#include "zarn/config/_zarn_config_manager.h"
#include "zarn/config/derived_topics.h"
#include "zarn/config/zarn_config.h"

namespace zarn {

namespace zarn_config {

void populateConflatedTopicPattern(tConflatedTopic& topic) {
  _zarn_config_detail::_zarn_config_impl* config = _zarn_config_detail::globalImpl();
  if (config != nullptr) config->populateConflatedTopicPattern(topic);
}

}  // namespace zarn_config

namespace _zarn_config_detail {

void _zarn_config_impl::populateConflatedTopicPattern(zarn_config::tConflatedTopic& topic) {
  const zarn_string opening =
      topic.name + " '" + topic.Name.value + "' on " + zarn_config::getConfigLocation(topic.line);
  zarn_string underlying;
  if (!_regexTopicTable.find(topic.UnderlyingTopic.value, topic.MessageType.value, underlying)) {
    if (topic.TopicFormat.set) {
      zarn_config::error(opening +
                         " specifies TopicFormat, but the UnderlyingTopic is not a regex topic (i.e. it doesn't "
                         "specify a Pattern).");
    }
    return;
  }
  if (!topic.TopicFormat.set) {
    zarn_config::error(opening +
                       " must specify TopicFormat as the UnderlyingTopic is a regex topic (i.e. it specifies a "
                       "Pattern).");
  }
  // The anchors of the underlying expression move to the ends of the conflated topic's name.
  zarn_string pattern = topic.topicPattern.value;
  if (!underlying.empty() && underlying.front() == '^') {
    pattern = "^" + pattern;
    underlying = underlying.substr(1);
  }
  if (!underlying.empty() && underlying.back() == '$') {
    pattern += "$";
    underlying.pop_back();
  }
  const zarn_string::size_type placeholder = pattern.find("%n");
  if (placeholder == zarn_string::npos) return;
  pattern.replace(placeholder, 2, underlying);
  topic.topicPattern.value = pattern;
  _regexTopicTable.add(topic.Name.value, topic.MessageType.value, pattern);
}

}  // namespace _zarn_config_detail

}  // namespace zarn
