#pragma once

// Text-to-value conversion.
//
// `bex::convert::toInt<0>` and `bex::convert::toNumeric<0>` are the toolkit's non-throwing number readers:
// they take (text, length), read each byte once through one class table, use no locale and allocate nothing.
// `bex::string_convert` holds the throwing integer reader and its reverse, `bex::friendly_boolean` the
// yes/no words of configuration values, and `bex::string_utils::ltrim` / `trim_copy` the trimming routines.
// Everything here works on bytes and may be called from any thread on its own arguments.

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "toolkit/util/zarn_string.h"

namespace bex::convert {

namespace _bex_convert_detail {

// Byte classes: 0-9 are digit values; the rest name the bytes the grammars care about.
enum byte_class : unsigned char {
  class_space = 10,  // tab, line feed, vertical tab, carriage return, space (not form feed)
  class_plus = 11,
  class_minus = 12,
  class_exponent = 13,  // 'e' or 'E'
  class_point = 14,
  class_invalid = 16,
};

constexpr std::array<unsigned char, 256> makeIntegerTable() {
  std::array<unsigned char, 256> table{};
  for (auto& entry : table) entry = class_invalid;
  for (int digit = 0; digit < 10; ++digit) table['0' + digit] = static_cast<unsigned char>(digit);
  for (unsigned char space : {'\t', '\n', '\v', '\r', ' '}) table[space] = class_space;
  table['+'] = class_plus;
  table['-'] = class_minus;
  table['e'] = class_exponent;
  table['E'] = class_exponent;
  table['.'] = class_point;
  return table;
}

template <int N>
struct lookup_tables {
  static constexpr std::array<unsigned char, 256> lookup_integer = makeIntegerTable();
};

inline unsigned char classOf(char c) { return lookup_tables<0>::lookup_integer[static_cast<unsigned char>(c)]; }

// What toInt accepts per target: the digit count it reads and the largest magnitudes either side of zero.
template <typename T>
struct int_limits;
template <>
struct int_limits<int> {
  static constexpr unsigned max_digits = 10;
  static constexpr std::uint64_t max_positive = 2147483647ULL;
  static constexpr std::uint64_t max_negative = 2147483648ULL;
};
template <>
struct int_limits<unsigned int> {
  static constexpr unsigned max_digits = 11;
  static constexpr std::uint64_t max_positive = 4294967295ULL;
  static constexpr std::uint64_t max_negative = 0;
};
template <>
struct int_limits<long> {
  static constexpr unsigned max_digits = 19;
  static constexpr std::uint64_t max_positive = 9223372036854775807ULL;
  static constexpr std::uint64_t max_negative = 9223372036854775808ULL;
};
template <>
struct int_limits<unsigned long> {
  static constexpr unsigned max_digits = 21;
  static constexpr std::uint64_t max_positive = 18446744073709551615ULL;
  static constexpr std::uint64_t max_negative = 0;
};

// Nineteen decimal digits always fit 64 bits; only longer runs need an overflow test.
inline constexpr unsigned unchecked_digits = 19;

// The text from `p` to `end` is white space only, as the grammars demand after a number.
inline bool onlySpaceFrom(const char* p, const char* end) {
  for (; p != end; ++p) {
    if (classOf(*p) != class_space) return false;
  }
  return true;
}

// How the start of a number read: on to its digits, a lone "0", or a failure.
enum class number_lead { digits, lone_zero, failed };

// The reading position of the number readers: the byte at `p` has class `c`.
struct number_cursor {
  const char* p = nullptr;
  const char* end = nullptr;
  unsigned char c = class_invalid;
  bool negative = false;
};

// The start both number readers share: a non-null, non-empty text whose first byte is not invalid, white
// space, one optional sign ('-' fails unless allowMinus), then something more. A '0' that ends the text is
// a lone zero; a '0' followed by anything but a digit or '.' fails; any other leading '0' is skipped, leaving
// the cursor on the first significant digit, point or other byte.
inline number_lead readNumberLead(const char* text, std::size_t length, bool allowMinus, number_cursor& at) {
  if (text == nullptr || length == 0) return number_lead::failed;
  at.p = text;
  at.end = text + length;
  at.c = classOf(*at.p);
  if (at.c == class_invalid) return number_lead::failed;
  while (at.c == class_space) {
    if (++at.p == at.end) return number_lead::failed;
    at.c = classOf(*at.p);
  }
  if (at.c == class_plus || at.c == class_minus) {
    if (at.c == class_minus) {
      if (!allowMinus) return number_lead::failed;
      at.negative = true;
    }
    if (++at.p == at.end) return number_lead::failed;
    at.c = classOf(*at.p);
  }
  if (at.c == 0) {
    if (at.p + 1 == at.end) return number_lead::lone_zero;
    at.c = classOf(*++at.p);
    if (at.c > 9 && at.c != class_point) return number_lead::failed;
  }
  return number_lead::digits;
}

}  // namespace _bex_convert_detail

// toInt results. Callers test for non-zero.
inline constexpr int to_int_failed = 0;
inline constexpr int to_int_ok = 1;
inline constexpr int to_int_lone_zero = 2;

// Reads a decimal integer into int, unsigned int, long or unsigned long: optional white space, one optional
// sign ('-' fails for unsigned targets), digits, optional trailing white space. A lone "0" answers
// `to_int_lone_zero`; a "0" followed by white space fails. `out` is written on success only.
template <int N, typename T>
int toInt(const char* text, std::size_t length, T& out) {
  static_assert(N == 0, "only the <0> grammar exists");
  using namespace _bex_convert_detail;
  using limits = int_limits<T>;
  number_cursor at;
  switch (readNumberLead(text, length, std::is_signed_v<T>, at)) {
    case number_lead::failed:
      return to_int_failed;
    case number_lead::lone_zero:
      out = 0;
      return to_int_lone_zero;
    case number_lead::digits:
      break;
  }
  const char* p = at.p;
  const char* const end = at.end;
  unsigned char c = at.c;
  std::uint64_t value = 0;
  unsigned digits = 0;
  while (c <= 9) {
    if (++digits > limits::max_digits) return to_int_failed;
    if constexpr (limits::max_digits > unchecked_digits) {
      if (__builtin_mul_overflow(value, 10U, &value) || __builtin_add_overflow(value, c, &value)) {
        return to_int_failed;
      }
    } else {
      value = value * 10 + c;
    }
    if (++p == end) break;
    c = classOf(*p);
  }
  if (!onlySpaceFrom(p, end)) return to_int_failed;
  if (at.negative) {
    if (value > limits::max_negative) return to_int_failed;
    out = static_cast<T>(static_cast<std::int64_t>(0 - value));
  } else {
    if (value > limits::max_positive) return to_int_failed;
    out = static_cast<T>(value);
  }
  return to_int_ok;
}

// What toNumeric found.
enum value_type : int {
  value_none = 0,      // not a number
  value_unsigned = 1,  // an integer of 2^63 or more, in `_unsigned`
  value_signed = 2,    // a signed 64-bit integer, in `_signed`
  value_double = 3,    // a double, in `_double`
};

// One 64-bit cell read according to the value_type that toNumeric returned.
struct numeric_value {
  union {
    std::int64_t _signed;
    std::uint64_t _unsigned;
    double _double;
  };
};

namespace _bex_convert_detail {
value_type parseNumeric(const char* text, std::size_t length, numeric_value& out);
}

// Classifies a text as an unsigned integer, a signed integer or a double and stores the value. Integers are
// exact; a double is the correctly rounded value of the decimal text (beyond the range of doubles it is
// an infinity or a zero of the text's sign). `out` is written only when the result is not value_none.
template <int N>
value_type toNumeric(const char* text, std::size_t length, numeric_value& out) {
  static_assert(N == 0, "only the <0> grammar exists");
  return _bex_convert_detail::parseNumeric(text, length, out);
}

}  // namespace bex::convert

namespace bex::string_convert {

// Reads an unsigned decimal integer that must fill the text (white space around it allowed). Throws
// `parse_exception` or `overflow_exception` naming the whole text. Instantiated for unsigned char.
template <typename T>
T _parse(const char* text, std::size_t length);

// The decimal digits of a value, in a new string of exactly that length.
template <typename T>
zarn::zarn_string toString(T value);

template <>
zarn::zarn_string toString<unsigned long>(unsigned long value);

}  // namespace bex::string_convert

namespace bex {

// The yes/no words of configuration values: "TRUE", "YES", "ENABLED", "1" and "FALSE", "NO", "DISABLED", "0"
// in any case. The configuration reads `_errorState` to report a word it does not know.
struct friendly_boolean {
  static constexpr std::int32_t error_none = 0;
  static constexpr std::int32_t error_unknown_word = 1;

  bool _value = false;
  bool _isValid = false;
  std::int32_t _errorState = error_none;

  // Empty text: not valid, no error, value untouched. A known word sets value and validity. Any other
  // text sets the error state and leaves value and validity alone.
  void assign(const zarn::zarn_string& text);
};

}  // namespace bex

namespace bex::string_utils {

// Removes every leading `c` from `s` in place.
void ltrim(zarn::zarn_string& s, char c);

// Returns `s` without its trailing and leading white space (`isspace`).
zarn::zarn_string trim_copy(zarn::zarn_string s);

}  // namespace bex::string_utils
