#include "zarn/config/regex_topic_table.h"

namespace zarn::zarn_config {

bool regex_topic_table::key_order::operator()(const std::pair<zarn_string, zarn_string>& a,
                                              const std::pair<zarn_string, zarn_string>& b) const noexcept {
  const int byName = a.first.compare(b.first);
  return byName != 0 ? byName < 0 : a.second.compare(b.second) < 0;
}

void regex_topic_table::add(const zarn_string& topic, const zarn_string& messageType, const zarn_string& pattern) {
  const std::lock_guard<std::mutex> guard(_lock);
  _patterns.emplace(std::make_pair(topic, messageType), pattern);
}

bool regex_topic_table::find(const zarn_string& topic, const zarn_string& messageType, zarn_string& pattern) const {
  const std::lock_guard<std::mutex> guard(_lock);
  const auto found = _patterns.find(std::make_pair(topic, messageType));
  if (found == _patterns.end()) return false;
  pattern = found->second;
  return true;
}

}  // namespace zarn::zarn_config
