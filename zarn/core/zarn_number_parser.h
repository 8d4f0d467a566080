#pragma once

#include <bit>
#include <cstdint>

#include "zarn/core/zarn_decimal_digits.h"

namespace zarn {

// One JSON number being read by zarn_number_parser, owned by the caller for one call.
// Before the call the caller sets `kind` 0, `input` to the first character, `text` to `input`,
// `buffer` to space of at least buffer_size characters, which the parser may use whole as scratch,
// and the three lengths to 0.
// After a successful call `kind` says how to read `value`; `input` and `length` are the number as
// written and `text` with `textLength` its canonical text, which points either into the input or,
// when `bufferUsed` is not 0, at the first `bufferUsed` characters of `buffer`.
struct zarn_number_parse_state {
  static constexpr uint64_t kind_none = 0;
  static constexpr uint64_t kind_unsigned = 1;     // value is a uint64_t above INT64_MAX
  static constexpr uint64_t kind_signed = 2;       // value is an int64_t
  static constexpr uint64_t kind_double = 3;       // value is a double
  static constexpr uint64_t kind_big_integer = 4;  // an integer outside both 64-bit ranges; only the text
  static constexpr uint32_t buffer_size = 25;

  uint64_t value;
  uint64_t kind;
  const char* input;
  const char* text;
  char* buffer;
  uint32_t length;
  uint32_t textLength;
  uint32_t bufferUsed;

  int64_t signedValue() const { return static_cast<int64_t>(value); }
  uint64_t unsignedValue() const { return value; }
  double doubleValue() const { return std::bit_cast<double>(value); }
};

// Reads one JSON number (RFC 8259 grammar) in a single pass without copying or allocating: it
// classifies the number, computes its value (doubles correctly rounded) and its canonical text.
// Used by the JSON message scanners for every numeric value; safe to call from any thread.
class zarn_number_parser {
 public:
  // Reads the number at state.input. The number ends at the first character that cannot continue
  // it, which the caller guarantees exists. Answers the position after the number, or null when
  // the input does not start with a valid number (the state is then not meaningful).
  // Integers that fit a signed 64-bit value, the common case, are read inline.
  static const char* parse(zarn_number_parse_state& state);

  // As above, reading no further than `available` characters after state.input, which must be
  // the number followed only by spaces, tabs, line feeds or carriage returns. Answers
  // state.input + available, or null when anything else stands there.
  static const char* parse(zarn_number_parse_state& state, unsigned long available);

 private:
  // Finishes what the inline part leaves: `p` follows the first digits of the integer part after
  // the optional sign (none, or a "0" followed by digits, included), and `mantissa` is their value.
  static const char* parseRest(zarn_number_parse_state& state, const char* p, uint64_t mantissa, bool negative);
};

inline const char* zarn_number_parser::parse(zarn_number_parse_state& state) {
  constexpr int64_t max_inline_digits = 19;  // so the value cannot wrap
  constexpr uint64_t max_signed = static_cast<uint64_t>(INT64_MAX);
  const char* const input = state.input;
  const bool negative = *input == '-';
  const char* const firstDigit = input + negative;
  // Unrolled, so that each digit position has a branch of its own to predict. Each character is
  // read only after the one before it was found to be a digit.
  const char* end = firstDigit;
  uint64_t mantissa = 0;
#pragma GCC unroll 19
  for (int64_t i = 0; i < max_inline_digits; ++i) {
    const unsigned digit = number_detail::digitValue(*end);
    if (digit >= 10) {
      break;
    }
    mantissa = mantissa * 10 + digit;
    ++end;
  }
  const int64_t digits = end - firstDigit;
  const char next = *end;
  // Non-strict operators: each test is cheap and none is worth a branch of its own.
  const bool integer = (next != '.') & ((next | 0x20) != 'e') & (number_detail::digitValue(next) >= 10);
  const bool leadingZero = (digits > 1) & (*firstDigit == '0');
  const bool fitsSigned = (static_cast<uint64_t>(digits - 1) < max_inline_digits) & (mantissa <= max_signed);
  if (!(integer & !leadingZero & fitsSigned)) {
    return parseRest(state, end, mantissa, negative);
  }
  // "-0" is the integer 0 and is written without its sign.
  const bool negativeZero = negative & (mantissa == 0);
  state.value = negative ? 0 - mantissa : mantissa;
  state.kind = zarn_number_parse_state::kind_signed;
  state.length = static_cast<uint32_t>(end - input);
  state.text = input + negativeZero;
  state.textLength = state.length - negativeZero;
  state.bufferUsed = 0;
  return end;
}

}  // namespace zarn
