#include "toolkit/errors/error_set.h"

#include "toolkit/util/zarn_string.h"

namespace bex {

zarn::zarn_string error_set::asString() const {
  zarn::zarn_string text;
  if (_ids.empty()) return text;
  text.reserve(16 * _ids.size());
  for (const error_id& id : _ids) {
    if (!text.empty()) text.append(",", 1);
    char identifier[error_id::max_text_length];
    text.append(identifier, id.writeText(identifier));
  }
  return text;
}

}  // namespace bex
