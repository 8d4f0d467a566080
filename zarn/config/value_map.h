#pragma once

#include <map>
#include <set>

#include "zarn/config/zarn_config_string.h"

namespace zarn::zarn_config {

// Orders names by their bytes as unsigned values, a prefix before the longer name.
struct byte_order {
  bool operator()(const zarn_string& a, const zarn_string& b) const noexcept { return a.compare(b) < 0; }
};

using config_name_set = std::set<zarn_string, byte_order>;

// An element's simple children by name, in document order for repeated names. It remembers which names
// readers asked for and found, and which they asked for and missed: the unrecognised-child report names
// the children nobody asked for and suggests a missed name close to each.
class value_map {
 public:
  using entry_map = std::multimap<zarn_string, zarn_config_string, byte_order>;

  // The first entry for `name`, recording the name as found; without one an empty, unset value with line
  // 0, recording the name as absent.
  zarn_config_string operator[](const zarn_string& name) const;

  // Adds an entry after any of the same name.
  void add(const zarn_string& name, const zarn_config_string& value) { _entries.emplace(name, value); }
  bool contains(const zarn_string& name) const { return _entries.find(name) != _entries.end(); }
  // Makes the unrecognised-child report treat `name` as found.
  void skip(const zarn_string& name) { _skipped.insert(name); }

  const entry_map& entries() const { return _entries; }
  const config_name_set& foundNames() const { return _found; }
  const config_name_set& absentNames() const { return _absent; }
  const config_name_set& skippedNames() const { return _skipped; }

 private:
  entry_map _entries;
  mutable config_name_set _found;
  mutable config_name_set _absent;
  config_name_set _skipped;
};

}  // namespace zarn::zarn_config
