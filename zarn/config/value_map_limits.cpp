#include "zarn/config/value_map.h"
#include "zarn/config/zarn_config.h"

namespace zarn::zarn_config {

namespace {

const zarn_string kLimitName("unknown");

}  // namespace

zarn_string value_map::_limitWarning(limit_kind kind, const zarn_string& key, std::int32_t memberLine,
                                     const zarn_string& limit) const {
  if (kind == limit_kind::globalMinimum) {
    return "Global " + key + " was reset to " + limit + " to meet the minimum requirement.";
  }
  if (kind == limit_kind::globalMaximum) {
    return "Global " + key + " was reset to " + limit + " to meet the maximum threshold.";
  }
  zarn_string text = _elementName.empty() ? key : _elementName + "." + key;
  if (memberLine != 0) {
    text += " on " + getConfigLocation(static_cast<std::uint64_t>(memberLine)) + " was reset to ";
  } else {
    text += " was defaulted to ";
  }
  text += limit;
  text += kind == limit_kind::maximum ? " to meet the maximum threshold." : " to meet the minimum requirement.";
  return text;
}

template <class Typed>
void value_map::_enforce(limit_kind kind, const zarn_string& key, Typed& member, const zarn_string& limit) {
  if (!isValidationEnabled()) return;
  // The value compared is the key's first entry (the document's, else the recorded default), read again.
  const Typed current((*this)[key]);
  if (!current.valid) return;
  const Typed bound(limit, kLimitName, 0);
  const bool maximum = kind == limit_kind::maximum || kind == limit_kind::globalMaximum;
  const bool acts = maximum ? current.value > bound.value : current.value < bound.value;
  if (!acts) return;
  warning(_limitWarning(kind, key, member.line, limit));
  insert(key, limit);
  member = bound;
}

void value_map::enforceMinimumInterval(const zarn_string& key, zarn_config_interval& member, const zarn_string& limit) {
  _enforce(limit_kind::minimum, key, member, limit);
}

void value_map::enforceMaximumInterval(const zarn_string& key, zarn_config_interval& member, const zarn_string& limit) {
  _enforce(limit_kind::maximum, key, member, limit);
}

void value_map::enforceMinimumBytes(const zarn_string& key, zarn_config_bytes& member, const zarn_string& limit) {
  _enforce(limit_kind::minimum, key, member, limit);
}

void value_map::enforceMaximumBytes(const zarn_string& key, zarn_config_bytes& member, const zarn_string& limit) {
  _enforce(limit_kind::maximum, key, member, limit);
}

void value_map::enforceMinimumPercent(const zarn_string& key, zarn_config_percent& member, const zarn_string& limit) {
  _enforce(limit_kind::minimum, key, member, limit);
}

void value_map::enforceMaximumPercent(const zarn_string& key, zarn_config_percent& member, const zarn_string& limit) {
  _enforce(limit_kind::maximum, key, member, limit);
}

void value_map::enforceMinimumUnsigned(const zarn_string& key, zarn_config_unsigned& member, const zarn_string& limit) {
  _enforce(limit_kind::minimum, key, member, limit);
}

void value_map::enforceMaximumUnsigned(const zarn_string& key, zarn_config_unsigned& member, const zarn_string& limit) {
  _enforce(limit_kind::maximum, key, member, limit);
}

void value_map::enforceGlobalMinimumBytes(const zarn_string& key, zarn_config_bytes& member, const zarn_string& limit) {
  _enforce(limit_kind::globalMinimum, key, member, limit);
}

void value_map::enforceGlobalMaximumBytes(const zarn_string& key, zarn_config_bytes& member, const zarn_string& limit) {
  _enforce(limit_kind::globalMaximum, key, member, limit);
}

void value_map::enforceGlobalMinimumInterval(const zarn_string& key, zarn_config_interval& member,
                                             const zarn_string& limit) {
  _enforce(limit_kind::globalMinimum, key, member, limit);
}

void value_map::enforceGlobalMinimumPercent(const zarn_string& key, zarn_config_percent& member,
                                            const zarn_string& limit) {
  _enforce(limit_kind::globalMinimum, key, member, limit);
}

void value_map::enforceGlobalMaximumPercent(const zarn_string& key, zarn_config_percent& member,
                                            const zarn_string& limit) {
  _enforce(limit_kind::globalMaximum, key, member, limit);
}

}  // namespace zarn::zarn_config
