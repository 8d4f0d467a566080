#include "toolkit/errors/error_id.h"

#include "toolkit/util/zarn_string.h"

namespace bex {

std::size_t error_id::writeText(char* out) const {
  static constexpr char hex[] = "0123456789ABCDEF";
  out[0] = hex[module >> 4];
  out[1] = hex[module & 0xF];
  if (id > 9999) {
    out[2] = 'B';
    unsigned value = id;
    for (int i = 7; i >= 3; --i, value /= 10) out[i] = char('0' + value % 10);
    return 8;
  }
  out[2] = '-';
  unsigned value = id;
  for (int i = 6; i >= 3; --i, value /= 10) out[i] = char('0' + value % 10);
  return 7;
}

zarn::zarn_string error_id::toString() const {
  char text[max_text_length];
  return zarn::zarn_string(text, writeText(text));
}

}  // namespace bex
