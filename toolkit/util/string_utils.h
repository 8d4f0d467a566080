#pragma once

// Small text routines the whole server leans on: regular-expression detection, the "true" test, decimal
// digits, error texts, case conversion and splitting. All work on bytes, use no locale state of their own
// and may be called from any thread on their own arguments.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "toolkit/util/base/cstring.h"
#include "toolkit/util/zarn_string.h"

namespace bex {

namespace _bex_string_utils {

constexpr std::array<bool, 256> makeRegexTable() {
  std::array<bool, 256> table{};
  for (unsigned char c : {'$', '(', ')', '*', '+', '.', '?', '[', ']', '\\', '^', '{', '}', '|'}) table[c] = true;
  return table;
}

template <int N>
struct lookup_tables {
  // Marks the 14 bytes that make a text a regular expression, indexed by the byte as an unsigned value.
  static constexpr std::array<bool, 256> lookup_regex = makeRegexTable();
};

}  // namespace _bex_string_utils

namespace string_utils {

// True when any byte is one of $ ( ) * + . ? [ ] \ ^ { } |.
inline bool isRegex(const char* text, std::size_t length) noexcept {
  const auto& table = _bex_string_utils::lookup_tables<0>::lookup_regex;
  for (std::size_t i = 0; i < length; ++i) {
    if (table[static_cast<unsigned char>(text[i])]) return true;
  }
  return false;
}
inline bool isRegex(const zarn::zarn_string& text) noexcept { return isRegex(text.data(), text.size()); }
inline bool isRegex(base::cstring text) noexcept { return isRegex(text.data(), text.size()); }

// True for a text of exactly 4 characters that starts with a lower-case 't'; `otherwise` for any other
// text (so "TRUE" and "false" both give `otherwise`).
inline bool isTrue(base::cstring text, bool otherwise) noexcept {
  return text.size() == 4 && text.data()[0] == 't' ? true : otherwise;
}
inline bool isTrue(const zarn::zarn_string& text, bool otherwise) noexcept {
  return isTrue(base::cstring(text), otherwise);
}

// Writes the decimal digits of `value` (the buffer needs room for 20 bytes); returns their count.
std::size_t convertInt(char* buffer, uint64_t value) noexcept;

// Writes the system's text for the error number `err` into the buffer (cut to size - 1 characters and
// NUL-terminated); an unknown number gives "unknown error" when it fits. Returns the text's length; a null
// or empty buffer gives 0.
std::size_t strerror(char* buffer, std::size_t size, int err) noexcept;

// New private copies with every byte passed through `toupper` / `tolower`.
zarn::zarn_string toUpper(const zarn::zarn_string& text);
zarn::zarn_string toLower(const zarn::zarn_string& text);

// Appends the non-empty pieces of the text before its first NUL, split at `delim`; returns how many.
// The vector is not cleared first.
std::size_t tokenize(const zarn::zarn_string& text, std::vector<zarn::zarn_string>& pieces, char delim);

// Appends views of the pieces split at `delim`, empty ones included, except an empty piece after the last
// delimiter; an empty text appends nothing. Returns how many it appended. Copies no bytes.
std::size_t tokenize(base::cstring text, std::vector<base::cstring>& pieces, char delim);

}  // namespace string_utils

}  // namespace bex
