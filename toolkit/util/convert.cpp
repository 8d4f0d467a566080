#include "toolkit/util/convert.h"

#include <cctype>
#include <charconv>
#include <limits>
#include <string>
#include <system_error>

#include "toolkit/util/fast_itoa.h"
#include "toolkit/util/ostr_stream.h"
#include "toolkit/util/string_convert_exceptions.h"
#include "toolkit/util/string_utils.h"

namespace bex::convert::_bex_convert_detail {

namespace {

constexpr std::uint64_t two_to_63 = 9223372036854775808ULL;
constexpr unsigned max_exponent_digits = 3;
constexpr int max_positive_exponent = 308;

// The decimal position of the first significant digit of a validated mantissa, plus the exponent: above 0
// for a value of at least 1. Only asked when from_chars found the value outside the range of doubles.
long decimalMagnitude(const char* begin, const char* end, long exponent) {
  const char* point = end;
  const char* first = nullptr;
  for (const char* p = begin; p != end; ++p) {
    if (*p == '.') {
      point = p;
    } else if (first == nullptr && *p != '0') {
      first = p;
    }
  }
  if (first == nullptr) return 0;
  long magnitude = point - first;
  if (first > point) ++magnitude;
  return magnitude + exponent;
}

// The correctly rounded double of a validated unsigned decimal text; past the range of doubles, the
// infinity or zero that rounding gives.
double toDouble(const char* begin, const char* end, const char* mantissaEnd, long exponent) {
  double value = 0.0;
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  (void)ptr;
  if (ec == std::errc::result_out_of_range) {
    return decimalMagnitude(begin, mantissaEnd, exponent) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return value;
}

// The exponent mark may be followed by any sign byte; from_chars knows only '+' and '-', so other
// spellings are rewritten as mantissa, 'e' and the digits.
double toDoubleRespelled(const char* mantissaBegin, const char* mantissaEnd, const char* digits, const char* end,
                         long exponent) {
  std::string canonical(mantissaBegin, mantissaEnd);
  canonical.push_back('e');
  canonical.append(digits, end);
  const char* data = canonical.data();
  return toDouble(data, data + canonical.size(), data + (mantissaEnd - mantissaBegin), exponent);
}

value_type storeInteger(bool negative, std::uint64_t magnitude, numeric_value& out) {
  if (negative) {
    out._signed = static_cast<std::int64_t>(0 - magnitude);
    return value_signed;
  }
  if (magnitude >= two_to_63) {
    out._unsigned = magnitude;
    return value_unsigned;
  }
  out._signed = static_cast<std::int64_t>(magnitude);
  return value_signed;
}

value_type storeDouble(bool negative, double magnitude, numeric_value& out) {
  out._double = negative ? -magnitude : magnitude;
  return value_double;
}

// The rest of a text from its exponent mark, with a mantissa that is not zero. The byte after the mark,
// unless a digit, is the exponent's sign (only '-' makes it negative); 1 to 3 digits must then end the text.
// A mark or sign at the very end leaves the mantissa as it is.
value_type readExponent(bool negative, const char* mantissaBegin, const char* mantissaEnd, const char* end,
                        numeric_value& out) {
  const char* p = mantissaEnd + 1;
  if (p == end) return storeDouble(negative, toDouble(mantissaBegin, mantissaEnd, mantissaEnd, 0), out);
  unsigned char c = classOf(*p);
  bool exponentNegative = false;
  bool plainSign = true;
  if (c > 9 && c != class_space) {
    if (c == class_invalid) return value_none;
    exponentNegative = c == class_minus;
    plainSign = c == class_minus || c == class_plus;
    if (++p == end) return storeDouble(negative, toDouble(mantissaBegin, mantissaEnd, mantissaEnd, 0), out);
  }
  const char* const exponentDigits = p;
  if (end - exponentDigits > static_cast<long>(max_exponent_digits)) return value_none;
  long exponent = 0;
  for (; p != end; ++p) {
    c = classOf(*p);
    if (c > 9) return value_none;
    exponent = exponent * 10 + c;
  }
  if (!exponentNegative && exponent > max_positive_exponent) return value_none;
  if (exponentNegative) exponent = -exponent;

  const double magnitude = plainSign ? toDouble(mantissaBegin, end, mantissaEnd, exponent)
                                     : toDoubleRespelled(mantissaBegin, mantissaEnd, exponentDigits, end, exponent);
  return storeDouble(negative, magnitude, out);
}

}  // namespace

value_type parseNumeric(const char* text, std::size_t length, numeric_value& out) {
  number_cursor at;
  switch (readNumberLead(text, length, true, at)) {
    case number_lead::failed:
      return value_none;
    case number_lead::lone_zero:
      out._signed = 0;
      return value_signed;
    case number_lead::digits:
      break;
  }
  const char* p = at.p;
  const char* const end = at.end;
  unsigned char c = at.c;
  const bool negative = at.negative;

  const char* const mantissaBegin = p;
  const unsigned maxDigits = negative ? 19 : 20;
  std::uint64_t integer = 0;
  unsigned digits = 0;
  while (c <= 9) {
    if (++digits > maxDigits) return value_none;
    if (__builtin_mul_overflow(integer, 10U, &integer) || __builtin_add_overflow(integer, c, &integer)) {
      return value_none;
    }
    if (++p == end) break;
    c = classOf(*p);
  }
  if (negative && integer > two_to_63) return value_none;
  if (p == end) return storeInteger(negative, integer, out);
  if (c == class_space) return onlySpaceFrom(p, end) ? storeInteger(negative, integer, out) : value_none;

  bool nonZero = integer != 0;
  bool anyDigit = digits != 0;
  if (c == class_point) {
    while (++p != end) {
      c = classOf(*p);
      if (c > 9) break;
      anyDigit = true;
      nonZero = nonZero || c != 0;
    }
  }
  const char* const mantissaEnd = p;
  if (p == end || c == class_space) {
    if (!onlySpaceFrom(p, end)) return value_none;
    return storeDouble(negative, anyDigit ? toDouble(mantissaBegin, mantissaEnd, mantissaEnd, 0) : 0.0, out);
  }
  if (c != class_exponent || !nonZero) return value_none;
  return readExponent(negative, mantissaBegin, mantissaEnd, end, out);
}

}  // namespace bex::convert::_bex_convert_detail

namespace bex::string_convert {

namespace {

bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A fixed opening, the whole input text and a fixed closing.
zarn::zarn_string quoted(const char* opening, const char* text, std::size_t length, const char* closing) {
  string_ostr_stream message(64);
  message << opening;
  message.append(text, length);
  message << closing;
  return message.move();
}

}  // namespace

template <typename T>
T _parse(const char* text, std::size_t length) {
  static_assert(std::is_unsigned_v<T>, "the throwing reader is for unsigned targets");
  using string_convert_detail::overflow_exception;
  using string_convert_detail::parse_exception;
  constexpr T maximum = std::numeric_limits<T>::max();
  const char* p = text;
  const char* const end = text + length;
  while (p != end && isSpace(*p)) ++p;
  if (p == end) throw parse_exception(quoted("No digits found in '", text, length, "'"));
  if (*p == '-') throw parse_exception(quoted("Can't convert '", text, length, "' to unsigned type"));
  if (!isDigit(*p)) throw parse_exception(quoted("Can't convert '", text, length, "', leading invalid characters"));
  T value = 0;
  for (; p != end && isDigit(*p); ++p) {
    const T digit = static_cast<T>(*p - '0');
    if (value != 0 && (maximum / value < 10 || value * 10 > maximum - digit)) {
      throw overflow_exception(quoted("Overflow converting '", text, length, "'"));
    }
    value = static_cast<T>(value * 10 + digit);
  }
  if (p == end) return value;
  if (!isSpace(*p)) throw parse_exception(quoted("Can't convert '", text, length, "', invalid characters"));
  while (++p != end) {
    if (!isSpace(*p)) {
      throw parse_exception(quoted("Can't convert '", text, length, "', trailing invalid characters"));
    }
  }
  return value;
}

template unsigned char _parse<unsigned char>(const char* text, std::size_t length);

template <>
zarn::zarn_string toString<unsigned long>(unsigned long value) {
  char digits[_ostr_stream_detail::max_integer_text];
  const char* const end = fast_itoa::ltoa(digits, value);
  return zarn::zarn_string(digits, static_cast<std::size_t>(end - digits));
}

}  // namespace bex::string_convert

namespace bex {

void friendly_boolean::assign(const zarn::zarn_string& text) {
  if (text.empty()) {
    _isValid = false;
    _errorState = error_none;
    return;
  }
  static constexpr const char* true_words[] = {"TRUE", "YES", "ENABLED", "1"};
  static constexpr const char* false_words[] = {"FALSE", "NO", "DISABLED", "0"};
  const zarn::zarn_string upper = string_utils::toUpper(text);
  for (const char* word : true_words) {
    if (upper == word) {
      _value = true;
      _isValid = true;
      return;
    }
  }
  for (const char* word : false_words) {
    if (upper == word) {
      _value = false;
      _isValid = true;
      return;
    }
  }
  _errorState = error_unknown_word;
}

}  // namespace bex

namespace bex::string_utils {

void ltrim(zarn::zarn_string& s, char c) {
  const char* const begin = s.begin();
  const char* first = begin;
  while (first != s.end() && *first == c) ++first;
  s.erase(0, static_cast<std::size_t>(first - begin));
}

zarn::zarn_string trim_copy(zarn::zarn_string s) {
  const char* const begin = s.begin();
  const char* last = s.end();
  while (last != begin && std::isspace(static_cast<unsigned char>(last[-1])) != 0) --last;
  s.erase(static_cast<std::size_t>(last - begin));
  const char* first = s.begin();
  while (first != s.end() && std::isspace(static_cast<unsigned char>(*first)) != 0) ++first;
  s.erase(0, static_cast<std::size_t>(first - s.begin()));
  return s;
}

}  // namespace bex::string_utils
