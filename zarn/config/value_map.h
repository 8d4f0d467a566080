#pragma once

#include <map>
#include <set>

#include "zarn/config/zarn_config_string.h"
#include "zarn/config/zarn_config_values.h"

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

  // Records `text`, trimmed, as an extra entry for `key`: name "unknown", line 0, set.
  void insert(const zarn_string& key, const zarn_string& text);

  // The readers: when the key's first entry is missing or not set (getString), or its text is empty or does
  // not read (the others, which report a text that does not read), record the default and give the member
  // the default's value with name "unknown" and line 0. Otherwise the member is left as it is.
  void getString(const zarn_string& key, zarn_config_string& member, const zarn_string& defaultText);
  void getInterval(const zarn_string& key, zarn_config_interval& member, const zarn_string& defaultText);
  void getPercent(const zarn_string& key, zarn_config_percent& member, const zarn_string& defaultText);
  void getBytes(const zarn_string& key, zarn_config_bytes& member, const zarn_string& defaultText);
  void getUnsigned(const zarn_string& key, zarn_config_unsigned& member, const zarn_string& defaultText);
  void getBoolean(const zarn_string& key, zarn_config_boolean& member, const zarn_string& defaultText);

  // The limits, only while validation is enabled: when the key's first entry reads as a value below the
  // minimum (above the maximum), warn "<element>.<key> on <location> was reset to <limit> to meet the minimum
  // requirement." (or "... the maximum threshold."; "was defaulted to" without a location when the member
  // came from a default), record the limit and give the member the limit's value with line 0.
  void enforceMinimumInterval(const zarn_string& key, zarn_config_interval& member, const zarn_string& limit);
  void enforceMaximumInterval(const zarn_string& key, zarn_config_interval& member, const zarn_string& limit);
  void enforceMinimumBytes(const zarn_string& key, zarn_config_bytes& member, const zarn_string& limit);
  void enforceMaximumBytes(const zarn_string& key, zarn_config_bytes& member, const zarn_string& limit);
  void enforceMinimumPercent(const zarn_string& key, zarn_config_percent& member, const zarn_string& limit);
  void enforceMaximumPercent(const zarn_string& key, zarn_config_percent& member, const zarn_string& limit);
  void enforceMinimumUnsigned(const zarn_string& key, zarn_config_unsigned& member, const zarn_string& limit);
  void enforceMaximumUnsigned(const zarn_string& key, zarn_config_unsigned& member, const zarn_string& limit);
  // The limits of a top-level setting of the root element: "Global <key> was reset to <limit> to meet the
  // minimum requirement." (or "... the maximum threshold.").
  void enforceGlobalMinimumBytes(const zarn_string& key, zarn_config_bytes& member, const zarn_string& limit);
  void enforceGlobalMaximumBytes(const zarn_string& key, zarn_config_bytes& member, const zarn_string& limit);
  void enforceGlobalMinimumInterval(const zarn_string& key, zarn_config_interval& member, const zarn_string& limit);
  void enforceGlobalMinimumPercent(const zarn_string& key, zarn_config_percent& member, const zarn_string& limit);
  void enforceGlobalMaximumPercent(const zarn_string& key, zarn_config_percent& member, const zarn_string& limit);

  // The name of the element whose children these are; the limits' warnings begin with it.
  void setElementName(const zarn_string& name) { _elementName = name; }
  const zarn_string& elementName() const { return _elementName; }

  const entry_map& entries() const { return _entries; }
  const config_name_set& foundNames() const { return _found; }
  const config_name_set& absentNames() const { return _absent; }
  const config_name_set& skippedNames() const { return _skipped; }

 private:
  enum class limit_kind { minimum, maximum, globalMinimum, globalMaximum };

  template <class Typed>
  void _readOrDefault(const zarn_string& key, Typed& member, const zarn_string& defaultText);
  template <class Typed>
  void _enforce(limit_kind kind, const zarn_string& key, Typed& member, const zarn_string& limit);
  zarn_string _limitWarning(limit_kind kind, const zarn_string& key, std::int32_t memberLine,
                            const zarn_string& limit) const;

  zarn_string _elementName;
  entry_map _entries;
  mutable config_name_set _found;
  mutable config_name_set _absent;
  config_name_set _skipped;
};

}  // namespace zarn::zarn_config
