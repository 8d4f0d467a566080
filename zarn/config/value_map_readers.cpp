#include "zarn/config/value_map.h"

namespace zarn::zarn_config {

namespace {

const zarn_string kDefaultName("unknown");

template <typename Value>
bool isReadable(const zarn_config_number<Value>& value) {
  return value.valid;
}
bool isReadable(const zarn_config_boolean& value) { return value._isValid; }

}  // namespace

void value_map::insert(const zarn_string& key, const zarn_string& text) {
  add(key, zarn_config_string(text, kDefaultName, 0));
}

template <class Typed>
void value_map::_readOrDefault(const zarn_string& key, Typed& member, const zarn_string& defaultText) {
  const zarn_config_string entry = (*this)[key];
  // Reading the entry again reports a text that does not read, with the child's name and line.
  if (!entry.value.empty() && isReadable(Typed(entry))) return;
  insert(key, defaultText);
  member = Typed(zarn_config_string(defaultText, kDefaultName, 0));
}

void value_map::getString(const zarn_string& key, zarn_config_string& member, const zarn_string& defaultText) {
  if ((*this)[key].set) return;
  insert(key, defaultText);
  member = zarn_config_string(defaultText, kDefaultName, 0);
}

void value_map::getInterval(const zarn_string& key, zarn_config_interval& member, const zarn_string& defaultText) {
  _readOrDefault(key, member, defaultText);
}

void value_map::getPercent(const zarn_string& key, zarn_config_percent& member, const zarn_string& defaultText) {
  _readOrDefault(key, member, defaultText);
}

void value_map::getBytes(const zarn_string& key, zarn_config_bytes& member, const zarn_string& defaultText) {
  _readOrDefault(key, member, defaultText);
}

void value_map::getUnsigned(const zarn_string& key, zarn_config_unsigned& member, const zarn_string& defaultText) {
  _readOrDefault(key, member, defaultText);
}

void value_map::getBoolean(const zarn_string& key, zarn_config_boolean& member, const zarn_string& defaultText) {
  _readOrDefault(key, member, defaultText);
}

}  // namespace zarn::zarn_config
