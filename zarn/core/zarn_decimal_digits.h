#pragma once

#include <cstdint>

// Digit scanning for the number parser, shared by its inline integer path and its out-of-line
// rest. A Reader has `char at(const char* p) const`, answering the character at `p`.
namespace zarn::number_detail {

// Digits read as 0 to 9; every other character as 10 or more.
inline unsigned digitValue(char c) { return static_cast<unsigned>(static_cast<unsigned char>(c)) - unsigned{'0'}; }

// Reads characters straight from memory: the caller guarantees a character that ends the number.
struct unbounded_reader {
  char at(const char* p) const { return *p; }
};

// Accumulates the digits from `p` on into `mantissa` (modulo 2^64) and answers the position after
// them. Four digits are combined per step, so that the value's dependency chain is a quarter of
// the digits long. Each character is read only after the one before it was found to be a digit,
// so nothing past the number's end is touched.
template <class Reader>
[[gnu::always_inline]] inline const char* accumulateDigits(const char* p, const Reader& reader, uint64_t& mantissa) {
  uint64_t m = mantissa;
  for (;;) {
    const unsigned d0 = digitValue(reader.at(p));
    if (d0 >= 10) {
      break;
    }
    const unsigned d1 = digitValue(reader.at(p + 1));
    if (d1 >= 10) {
      m = m * 10 + d0;
      p += 1;
      break;
    }
    const unsigned d2 = digitValue(reader.at(p + 2));
    if (d2 >= 10) {
      m = m * 100 + (d0 * 10 + d1);
      p += 2;
      break;
    }
    const unsigned d3 = digitValue(reader.at(p + 3));
    if (d3 >= 10) {
      m = m * 1000 + (d0 * 100 + d1 * 10 + d2);
      p += 3;
      break;
    }
    m = m * 10000 + (d0 * 1000 + d1 * 100 + d2 * 10 + d3);
    p += 4;
  }
  mantissa = m;
  return p;
}

}  // namespace zarn::number_detail
