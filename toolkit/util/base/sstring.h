#pragma once

// A small text held in place: at most 61 characters and a NUL, no heap. A text that does not fit is not
// cut: the string stays empty.

#include <cstdint>
#include <cstring>

#include "toolkit/util/zarn_string.h"

namespace bex::base {

class sstring {
 public:
  static constexpr std::size_t max_length = 61;

  sstring() = default;
  // Copies a text of 1 to 61 characters; a null, empty or longer text leaves the string empty.
  explicit sstring(const char* text) {
    if (text == nullptr) return;
    const std::size_t length = ::strnlen(text, max_length + 1);
    if (length > max_length) return;
    std::memcpy(_data, text, length);
    _data[length] = '\0';
    _byteCount = static_cast<std::uint8_t>(length);
  }

  std::size_t length() const { return _byteCount; }
  const char* c_str() const { return _data; }
  // A new string holding a copy of the text.
  zarn::zarn_string asString() const { return zarn::zarn_string(_data, _byteCount); }

 private:
  std::uint8_t _byteCount = 0;
  char _data[max_length + 1] = {};
};

}  // namespace bex::base
