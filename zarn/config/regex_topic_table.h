#pragma once

#include <map>
#include <mutex>
#include <utility>

#include "zarn/config/value_map.h"

namespace zarn::zarn_config {

// The regular expressions that name the topics of pattern SOW topics and of the conflated topics over them,
// by (topic name, message type). Entries are only added, never replaced. Run-time definitions add entries
// while other threads read, so every access takes the table's lock.
class regex_topic_table {
 public:
  // Adds the entry unless one exists for the key.
  void add(const zarn_string& topic, const zarn_string& messageType, const zarn_string& pattern);
  // The pattern of the key; false, with `pattern` unchanged, when there is none.
  bool find(const zarn_string& topic, const zarn_string& messageType, zarn_string& pattern) const;

 private:
  // Byte-wise, by name and then by message type.
  struct key_order {
    bool operator()(const std::pair<zarn_string, zarn_string>& a,
                    const std::pair<zarn_string, zarn_string>& b) const noexcept;
  };

  mutable std::mutex _lock;
  std::map<std::pair<zarn_string, zarn_string>, zarn_string, key_order> _patterns;
};

}  // namespace zarn::zarn_config
