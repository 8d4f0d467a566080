#include "zarn/core/zarn_number_parser.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

#include "zarn/core/zarn_eisel_lemire.h"
#include "zarn/core/zarn_plain_decimal_text.h"
#include "zarn/core/zarn_shortest_double_text.h"

namespace zarn {
namespace {

using number_detail::accumulateDigits;
using number_detail::digitValue;
using number_detail::power_of_five_max_exponent;
using number_detail::power_of_five_min_exponent;
using number_detail::unbounded_reader;

constexpr int max_exact_power_of_ten = 22;
constexpr uint64_t exact_mantissa_limit = uint64_t{1} << 53;
// Exponent digits stop counting once the exponent passes this; the value is out of range by then.
constexpr uint64_t max_accumulated_exponent = 4294967295u;
// An integer of more digits than this may not fit 64 bits.
constexpr int64_t max_safe_integer_digits = 19;
// An exponent form is rewritten plainly only when the plain text (sign aside) is at most this long.
constexpr int64_t max_plain_text = 20;
// Tokens up to this length hold at most 19 digits, so their mantissa is exact, and keep their text
// when the fallback converted them; longer ones then take the shortest-digits text.
constexpr uint32_t max_short_token = 20;
// Digits spanning more than long_digit_span characters (or a plain form that long) are left to
// the fallback unless, leading zeros and point aside, they span at most max_table_digit_span.
constexpr int64_t long_digit_span = 20;
constexpr int64_t max_table_digit_span = 18;

constexpr std::array<double, max_exact_power_of_ten + 1> exact_powers_of_ten = [] {
  std::array<double, max_exact_power_of_ten + 1> powers{};
  double power = 1;
  for (double& entry : powers) {
    entry = power;
    power *= 10;  // exact: 10^22 is the last power of ten a double holds exactly
  }
  return powers;
}();

inline bool isDigit(char c) { return digitValue(c) < 10; }

inline bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Reads nothing at or past `end`; the end reads as NUL, which ends any number.
struct bounded_reader {
  const char* end;
  char at(const char* p) const { return p < end ? *p : '\0'; }
};

// What the pass over a number with a fraction or an exponent learns.
struct scanned_number {
  const char* firstDigit;   // after the sign
  const char* integerEnd;   // the point or the exponent mark
  const char* fractionEnd;  // integerEnd when there is no fraction
  const char* end;
  uint64_t mantissa;          // the significant digits, modulo 2^64
  int64_t significantDigits;  // integer digits except a lone "0", then every fraction digit
  int64_t fractionDigits;
  int64_t exponent;  // as written, saturated past max_accumulated_exponent
  bool negative;
  bool hasExponent;

  int64_t decimalExponent() const { return exponent - fractionDigits; }
};

// Reads the exponent after its mark: an optional sign and at least one digit. Answers the position
// after it, or null when there is no digit.
template <class Reader>
[[gnu::always_inline]] inline const char* scanExponent(const char* p, const Reader& reader, int64_t& exponent) {
  const char c = reader.at(p);
  // Stepping over the sign without a branch: it is as unpredictable as the data.
  const bool negativeExponent = c == '-';
  p += negativeExponent || c == '+';
  unsigned digit = digitValue(reader.at(p));
  if (digit >= 10) {
    return nullptr;
  }
  uint64_t value = 0;
  do {
    if (value <= max_accumulated_exponent) {
      value = value * 10 + digit;
    }
    digit = digitValue(reader.at(++p));
  } while (digit < 10);
  exponent = negativeExponent ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
  return p;
}

// Whether the digits in [first, last) (a point among them is skipped) exceed 2^64 - 1.
bool digitsOverflow(const char* first, const char* last) {
  uint64_t value = 0;
  for (const char* p = first; p < last; ++p) {
    if (*p == '.') {
      continue;
    }
    if (__builtin_mul_overflow(value, 10u, &value) || __builtin_add_overflow(value, digitValue(*p), &value)) {
      return true;
    }
  }
  return false;
}

// Makes the token as written the text.
inline void keepTokenText(zarn_number_parse_state& state) {
  state.text = state.input;
  state.textLength = state.length;
  state.bufferUsed = 0;
}

// Sets the fields every valid number shares; false when the token is too long to describe.
inline bool setToken(zarn_number_parse_state& state, const char* end) {
  const auto length = end - state.input;
  if (length > std::numeric_limits<uint32_t>::max()) {
    return false;
  }
  state.length = static_cast<uint32_t>(length);
  keepTokenText(state);
  return true;
}

// ---------------------------------------------------------------- integers

[[gnu::noinline]] void finishLongInteger(zarn_number_parse_state& state, bool negative, uint64_t magnitude,
                                         const char* firstDigit, const char* end) {
  if (negative || digitsOverflow(firstDigit, end)) {
    state.kind = zarn_number_parse_state::kind_big_integer;
    return;
  }
  state.kind = zarn_number_parse_state::kind_unsigned;
  state.value = magnitude;
}

[[gnu::always_inline]] inline void finishInteger(zarn_number_parse_state& state, bool negative, uint64_t magnitude,
                                                 const char* firstDigit, const char* end) {
  if (end - firstDigit > max_safe_integer_digits) {
    finishLongInteger(state, negative, magnitude, firstDigit, end);
    return;
  }
  constexpr uint64_t max_signed = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (magnitude <= max_signed) [[likely]] {
    // Without a branch on the sign: it is as unpredictable as the data.
    state.kind = zarn_number_parse_state::kind_signed;
    state.value = negative ? 0 - magnitude : magnitude;
    if (magnitude == 0 && negative) {
      // "-0" is the integer 0 and is written without its sign.
      state.text = state.input + 1;
      state.textLength = 1;
    }
    return;
  }
  if (!negative) {
    state.kind = zarn_number_parse_state::kind_unsigned;
    state.value = magnitude;
  } else if (magnitude == max_signed + 1) {
    state.kind = zarn_number_parse_state::kind_signed;
    state.value = magnitude;  // two's complement of INT64_MIN is itself
  } else {
    state.kind = zarn_number_parse_state::kind_big_integer;
  }
}

// ---------------------------------------------------------------- conversion to double

// The number of characters from `first` on, before `last`, that are "0" or ".".
int64_t leadingZerosAndPoint(const char* first, const char* last) {
  const char* p = first;
  while (p < last && (*p == '0' || *p == '.')) {
    ++p;
  }
  return p - first;
}

// The length (sign aside) of the number written plainly without an exponent, its digit string's
// leading zeros counted.
inline int64_t plainTextLength(int64_t digits, int64_t decimalExponent) {
  // Without a branch: the exponent's sign is as unpredictable as the data. With a negative
  // exponent the point falls among the digits, or "0." and zeros lead; that length, kept only
  // then, always exceeds digits + decimalExponent.
  const int64_t withPoint = std::max(digits + 1, 2 - decimalExponent);
  return std::max(digits + decimalExponent, withPoint & (0 - static_cast<int64_t>(decimalExponent < 0)));
}

// Whether the conversion goes to the fallback before trying the tables: numbers whose digits span
// too many characters to trust a 64-bit mantissa, and decimal exponents beyond the power table.
// This decision, not only the value, chooses the canonical text of long tokens, so it is kept to
// the letter even where the tables could still compute the value exactly. (A mantissa that
// overflows always spans too many characters; the caller handles it before.)
bool fallbackBeforeTables(const scanned_number& s) {
  const int64_t decimalExponent = s.decimalExponent();
  int64_t span = (s.fractionEnd - s.firstDigit) - 1;
  if (decimalExponent < 0) {
    const int64_t plain = plainTextLength(s.significantDigits, decimalExponent);
    if (plain > long_digit_span) {
      span = plain;
    }
  }
  if (span > long_digit_span && span - leadingZerosAndPoint(s.firstDigit, s.fractionEnd) > max_table_digit_span) {
    return true;
  }
  return decimalExponent < power_of_five_min_exponent || decimalExponent > power_of_five_max_exponent;
}

// The decimal order of a validated non-zero token: its magnitude lies in [10^(order-1), 10^order).
// Read again from the token: only the fallback needs it, for values beyond the doubles.
int64_t decimalOrder(const char* input, const char* end) {
  const bounded_reader reader{end};
  const char* const firstDigit = input + (*input == '-');
  const char* const integerEnd = std::find_if_not(firstDigit, end, isDigit);
  const char* const fractionEnd =
      integerEnd < end && *integerEnd == '.' ? std::find_if_not(integerEnd + 1, end, isDigit) : integerEnd;
  int64_t exponent = 0;
  if (fractionEnd < end) {
    scanExponent(fractionEnd + 1, reader, exponent);
  }
  if (*firstDigit != '0') {
    return (integerEnd - firstDigit) + exponent;
  }
  const char* const fractionStart = integerEnd + 1;
  return exponent - (std::find_if(fractionStart, fractionEnd, [](char c) { return c != '0'; }) - fractionStart);
}

// The correctly rounded value of a validated non-zero token that the tables do not convert.
// from_chars rather than strtod: it reads nothing past the token (the bounded form has no
// delimiter after it) and no locale can change its decimal point.
[[gnu::noinline]] double fallbackValue(const char* input, const char* end) {
  double value = 0;
  const std::from_chars_result result = std::from_chars(input, end, value);
  // The token's grammar was checked, so the only error left is a magnitude beyond the doubles,
  // for which from_chars leaves the value alone.
  if (result.ec == std::errc::result_out_of_range) {
    const double magnitude = decimalOrder(input, end) > 0 ? HUGE_VAL : 0.0;
    value = *input == '-' ? -magnitude : magnitude;
  }
  return value;
}

// Converts an exact non-zero mantissa with the tables: exactly where both factors are exact
// doubles, else with the Eisel-Lemire algorithm where the exponent is within its table. Answers
// false, leaving `value` alone, where neither decides.
[[gnu::always_inline]] inline bool convertWithTables(uint64_t mantissa, int64_t decimalExponent, bool negative,
                                                     double& value) {
  if (decimalExponent >= -max_exact_power_of_ten && decimalExponent <= max_exact_power_of_ten &&
      mantissa < exact_mantissa_limit) {
    // Both factors are exact doubles, so one rounding gives the nearest double. The sign is
    // set by its bit rather than a branch: it is as unpredictable as the data.
    const double exact = static_cast<double>(mantissa);
    const double magnitude = decimalExponent < 0 ? exact / exact_powers_of_ten[-decimalExponent]
                                                 : exact * exact_powers_of_ten[decimalExponent];
    value = std::bit_cast<double>(std::bit_cast<uint64_t>(magnitude) | (static_cast<uint64_t>(negative) << 63));
    return true;
  }
  return decimalExponent >= power_of_five_min_exponent && decimalExponent <= power_of_five_max_exponent &&
         number_detail::eiselLemire(mantissa, static_cast<int>(decimalExponent), negative, value);
}

// ---------------------------------------------------------------- doubles and their texts

inline void setDouble(zarn_number_parse_state& state, double value) {
  state.kind = zarn_number_parse_state::kind_double;
  state.value = std::bit_cast<uint64_t>(value);
}

// Whether a fraction has a digit other than 0; the last digit usually answers.
inline bool fractionNonZero(const char* integerEnd, const char* fractionEnd) {
  for (const char* p = fractionEnd - 1; p > integerEnd; --p) {
    if (*p != '0') {
      return true;
    }
  }
  return false;
}

// Rewrites an exponent form whose digits are not all zero as a plain decimal in the buffer, when
// that text is short enough; otherwise the token stays the text. Whenever it is short enough the
// mantissa is exact, and the plain text is the mantissa's digits (which drop the digit string's
// leading zeros) placed by the decimal exponent.
[[gnu::noinline]] void writePlainText(zarn_number_parse_state& state, uint64_t mantissa, int64_t significantDigits,
                                      int64_t decimalExponent, bool negative) {
  if (plainTextLength(significantDigits, decimalExponent) > max_plain_text) {
    return;
  }
  state.bufferUsed = number_detail::writePlainDecimal(state.buffer, mantissa, decimalExponent, negative);
  state.text = state.buffer;
  state.textLength = state.bufferUsed;
}

// The canonical text of a double whose digits are all zero, or whose value the tables computed.
[[gnu::always_inline]] inline void setDoubleText(zarn_number_parse_state& state, const scanned_number& s,
                                                 bool nonZero) {
  if (s.hasExponent) {
    if (nonZero) {
      writePlainText(state, s.mantissa, s.significantDigits, s.decimalExponent(), s.negative);
      return;
    }
  } else if (!fractionNonZero(s.integerEnd, s.fractionEnd)) {
    state.textLength = static_cast<uint32_t>(s.integerEnd - state.input);
  }
  if (!nonZero && s.negative) {
    // A number whose digits are all zero never carries the sign.
    ++state.text;
    --state.textLength;
  }
}

// Every digit 0: the value is a zero of the token's sign, never the fallback's work.
inline void finishZeroDouble(zarn_number_parse_state& state, const scanned_number& s) {
  setDouble(state, s.negative ? -0.0 : 0.0);
  setDoubleText(state, s, false);
}

void writeShortestText(zarn_number_parse_state& state, double value) {
  state.bufferUsed = number_detail::writeShortestDoubleText(value, state.buffer);
  state.text = state.buffer;
  state.textLength = state.bufferUsed;
}

// Tokens of at most 20 characters: at most 19 digits, so the mantissa is exact. A value the
// fallback computed keeps the token as its text.
[[gnu::always_inline]] inline void finishShortDouble(zarn_number_parse_state& state, const scanned_number& s) {
  if (s.mantissa == 0) {
    finishZeroDouble(state, s);
    return;
  }
  // The text before the value, so that few values stay live across the conversion. The rare
  // value that the tables cannot decide comes from the fallback, with the token as its text.
  setDoubleText(state, s, true);
  double value;
  if (!convertWithTables(s.mantissa, s.decimalExponent(), s.negative, value)) [[unlikely]] {
    keepTokenText(state);
    value = fallbackValue(state.input, s.end);
  }
  setDouble(state, value);
}

// Tokens of more than 20 characters, whose mantissa may overflow. A value the fallback computed
// takes the shortest digits that read back as it, unless it is infinite and has no number text:
// then the token stays.
[[gnu::noinline]] void finishLongDouble(zarn_number_parse_state& state, const scanned_number& s) {
  if (s.significantDigits > max_safe_integer_digits && digitsOverflow(s.firstDigit, s.fractionEnd)) {
    // An overflowing mantissa always spans too many characters for the tables.
    const double value = fallbackValue(state.input, s.end);
    setDouble(state, value);
    if (std::isfinite(value)) {
      writeShortestText(state, value);
    }
    return;
  }
  if (s.mantissa == 0) {
    finishZeroDouble(state, s);
    return;
  }
  double value;
  const bool tablesFailed = !convertWithTables(s.mantissa, s.decimalExponent(), s.negative, value);
  if (tablesFailed) {
    value = fallbackValue(state.input, s.end);
  }
  setDouble(state, value);
  if (tablesFailed || fallbackBeforeTables(s)) {
    if (std::isfinite(value)) {
      writeShortestText(state, value);
    }
    return;
  }
  setDoubleText(state, s, true);
}

// Reads on from the point or exponent mark at `integerEnd` and finishes the double.
template <class Reader>
[[gnu::always_inline]] inline const char* parseDouble(zarn_number_parse_state& state, const Reader& reader,
                                                      const char* integerEnd, bool negative, const char* firstDigit,
                                                      uint64_t mantissa) {
  const char* fractionEnd = integerEnd;
  char c = reader.at(integerEnd);
  if (c == '.') {
    const char* const fractionStart = integerEnd + 1;
    fractionEnd = accumulateDigits(fractionStart, reader, mantissa);
    if (fractionEnd == fractionStart) {
      return nullptr;
    }
    c = reader.at(fractionEnd);
  }
  const bool hasExponent = (c | 0x20) == 'e';
  const char* end = fractionEnd;
  int64_t exponent = 0;
  if (hasExponent) {
    end = scanExponent(fractionEnd + 1, reader, exponent);
    if (end == nullptr) {
      return nullptr;
    }
  }
  if (!setToken(state, end)) {
    return nullptr;
  }
  // Built where it is used, so that the common path keeps the parts in registers.
  const auto scanned = [&] {
    const int64_t fractionDigits = fractionEnd == integerEnd ? 0 : fractionEnd - integerEnd - 1;
    const int64_t integerDigits = *firstDigit == '0' ? 0 : integerEnd - firstDigit;
    return scanned_number{firstDigit,     integerEnd, fractionEnd, end,        mantissa, integerDigits + fractionDigits,
                          fractionDigits, exponent,   negative,    hasExponent};
  };
  if (state.length > max_short_token) [[unlikely]] {
    finishLongDouble(state, scanned());
    return end;
  }
  finishShortDouble(state, scanned());
  return end;
}

// ---------------------------------------------------------------- numbers

// Finishes the number after its integer part: `p` follows the integer digits, whose value is
// `mantissa` modulo 2^64.
template <class Reader>
[[gnu::always_inline]] inline const char* finishNumber(zarn_number_parse_state& state, const Reader& reader,
                                                       const char* p, bool negative, const char* firstDigit,
                                                       uint64_t mantissa) {
  const char c = reader.at(p);
  if (c == '.' || (c | 0x20) == 'e') {
    return parseDouble(state, reader, p, negative, firstDigit, mantissa);
  }
  if (!setToken(state, p)) {
    return nullptr;
  }
  finishInteger(state, negative, mantissa, firstDigit, p);
  return p;
}

}  // namespace

// Aligned so that the placement of its branches against the processor's 32-byte fetch blocks,
// which decides how fast they run, does not change with the code linked before it.
[[gnu::aligned(64)]] const char* zarn_number_parser::parseRest(zarn_number_parse_state& state, const char* p,
                                                               uint64_t mantissa, bool negative) {
  const char* const firstDigit = state.input + negative;
  const auto digits = p - firstDigit;
  if (digits == 0 || (digits > 1 && *firstDigit == '0')) {
    // Not a digit, or a "0" that another digit follows.
    return nullptr;
  }
  p = accumulateDigits(p, unbounded_reader{}, mantissa);
  return finishNumber(state, unbounded_reader{}, p, negative, firstDigit, mantissa);
}

const char* zarn_number_parser::parse(zarn_number_parse_state& state, unsigned long available) {
  const char* const end = state.input + available;
  const bounded_reader reader{end};
  const char* p = state.input;
  const bool negative = reader.at(p) == '-';
  p += negative;
  const char* const firstDigit = p;
  const unsigned digit = digitValue(reader.at(p));
  if (digit >= 10 || (digit == 0 && digitValue(reader.at(p + 1)) < 10)) {
    // Not a digit, or a "0" that another digit follows.
    return nullptr;
  }
  uint64_t mantissa = 0;
  p = accumulateDigits(p, reader, mantissa);
  const char* const numberEnd = finishNumber(state, reader, p, negative, firstDigit, mantissa);
  if (numberEnd == nullptr) {
    return nullptr;
  }
  for (const char* q = numberEnd; q < end; ++q) {
    if (!isJsonSpace(*q)) {
      return nullptr;
    }
  }
  return end;
}

}  // namespace zarn
