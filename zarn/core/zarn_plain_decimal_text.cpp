#include "zarn/core/zarn_plain_decimal_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace zarn::number_detail {
namespace {

constexpr size_t buffer_size = 25;
constexpr uint64_t word_digits_limit = 100000000;  // mantissas below this fit one word of digits
constexpr uint64_t ascii_zeros = 0x3030303030303030;

constexpr std::array<char, 200> two_digit_table = [] {
  std::array<char, 200> table{};
  for (int i = 0; i < 100; ++i) {
    table[2 * i] = static_cast<char>('0' + i / 10);
    table[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return table;
}();

constexpr int max_uint64_digits = 20;

constexpr std::array<uint64_t, max_uint64_digits> powers_of_ten = [] {
  std::array<uint64_t, max_uint64_digits> powers{};
  uint64_t power = 1;
  for (uint64_t& entry : powers) {
    entry = power;
    power *= 10;
  }
  return powers;
}();

int64_t decimalDigitCount(uint64_t value) {
  // 1233 / 4096 approximates log10(2); the table corrects the estimate by one where needed.
  const int estimate = ((64 - std::countl_zero(value | 1)) * 1233) >> 12;
  return estimate - (value < powers_of_ten[estimate]) + 1;
}

// Eight decimal digits of `value` (below 10^8) as byte values 0 to 9, the most significant in the
// lowest byte, so that the word stored to memory (little-endian) reads in writing order. Lanes of four, then two,
// then one digit are split at once by multiplications that cannot carry between lanes.
uint64_t digitBytes(uint64_t value) {
  const uint64_t upper = value / 10000;
  uint64_t lanes = upper | ((value - upper * 10000) << 32);
  const uint64_t hundreds = ((lanes * 10486) >> 20) & 0x0000007F0000007F;  // lane / 100, exact below 10^4
  lanes = hundreds | ((lanes - hundreds * 100) << 16);
  const uint64_t tens = ((lanes * 103) >> 10) & 0x000F000F000F000F;  // lane / 10, exact below 100
  return tens | ((lanes - tens * 10) << 8);
}

void storeWord(char* out, uint64_t word) { std::memcpy(out, &word, sizeof word); }

// A mantissa of up to eight digits, taken as one word in which they come first and zero bytes
// follow, written without a loop; the buffer holds zeros already and `room` characters from `out`.
// Answers the text's length.
uint32_t writeWordDigits(char* out, uint64_t mantissa, int64_t decimalExponent, int64_t room) {
  const int64_t digits = decimalDigitCount(mantissa);
  const int64_t beforePoint = digits + decimalExponent;
  const uint64_t word = digitBytes(mantissa) >> (8 * (8 - digits));
  if (decimalExponent >= 0) {
    storeWord(out, word | ascii_zeros);
    return static_cast<uint32_t>(beforePoint);
  }
  if (beforePoint > 0) {
    storeWord(out, word | ascii_zeros);
    storeWord(out + beforePoint + 1, (word >> (8 * beforePoint)) | ascii_zeros);
    out[beforePoint] = '.';
    return static_cast<uint32_t>(digits + 1);
  }
  // "0.", zeros, the digits. Where the word would overrun the buffer it is stored earlier, its
  // digits moved up within it behind zero bytes.
  const int64_t digitsAt = 2 - beforePoint;
  const int64_t wordAt = std::min<int64_t>(digitsAt, room - 8);
  storeWord(out + wordAt, (word << (8 * (digitsAt - wordAt))) | ascii_zeros);
  out[1] = '.';
  return static_cast<uint32_t>(digitsAt + digits);
}

// Writes the decimal digits of `value` so that they end at `end`.
void writeDigitsBefore(char* end, uint64_t value) {
  while (value >= 100) {
    const uint64_t rest = value / 100;
    end -= 2;
    std::memcpy(end, &two_digit_table[2 * (value - rest * 100)], 2);
    value = rest;
  }
  if (value >= 10) {
    end -= 2;
    std::memcpy(end, &two_digit_table[2 * value], 2);
    return;
  }
  end[-1] = static_cast<char>('0' + value);
}

// A mantissa of any length, two digits at a time; the buffer holds zeros already. Answers the
// text's length.
uint32_t writeLongDigits(char* out, uint64_t mantissa, int64_t decimalExponent) {
  const int64_t digits = decimalDigitCount(mantissa);
  const int64_t beforePoint = digits + decimalExponent;
  if (decimalExponent >= 0) {
    writeDigitsBefore(out + digits, mantissa);
    return static_cast<uint32_t>(beforePoint);
  }
  if (beforePoint > 0) {
    const uint64_t scale = powers_of_ten[-decimalExponent];
    const uint64_t integerPart = mantissa / scale;
    writeDigitsBefore(out + beforePoint, integerPart);
    out[beforePoint] = '.';
    writeDigitsBefore(out + digits + 1, mantissa - integerPart * scale);
    return static_cast<uint32_t>(digits + 1);
  }
  out[1] = '.';
  const int64_t length = 2 - beforePoint + digits;
  writeDigitsBefore(out + length, mantissa);
  return static_cast<uint32_t>(length);
}

}  // namespace

uint32_t writePlainDecimal(char* out, uint64_t mantissa, int64_t decimalExponent, bool negative) {
  // Zeros first: the digits overwrite them, and those left are the plain form's zeros.
  std::memset(out, '0', buffer_size);
  out[0] = negative ? '-' : '0';
  char* const text = out + negative;
  const uint32_t length = mantissa < word_digits_limit
                              ? writeWordDigits(text, mantissa, decimalExponent, buffer_size - negative)
                              : writeLongDigits(text, mantissa, decimalExponent);
  return length + negative;
}

}  // namespace zarn::number_detail
