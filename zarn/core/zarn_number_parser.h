#pragma once

#include <bit>
#include <cstdint>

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
  static const char* parse(zarn_number_parse_state& state);

  // As above, reading no further than `available` characters after state.input, which must be
  // the number followed only by spaces, tabs, line feeds or carriage returns. Answers
  // state.input + available, or null when anything else stands there.
  static const char* parse(zarn_number_parse_state& state, unsigned long available);
};

}  // namespace zarn
