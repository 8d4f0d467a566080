#include "toolkit/logger/targets/target_settings.h"

namespace bex {

const zarn::zarn_string& settingText(const target_settings& settings, const char* key) {
  static const zarn::zarn_string absent;
  const auto entry = settings.find(zarn::zarn_string(key));
  return entry != settings.end() ? entry->second.text() : absent;
}

}  // namespace bex
