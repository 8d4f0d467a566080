#pragma once

#include <bit>
#include <cstdint>

#include "zarn/core/zarn_power_of_five_table.h"

namespace zarn::number_detail {

// Converts mantissa x 10^exponent to the nearest double (ties to even) with the Eisel-Lemire
// algorithm: the normalised mantissa times the 128-bit power of five, of which the low
// 64 bits are consulted only when the high product cannot decide the rounding.
//
// The mantissa must be exact and non-zero and the exponent within the power table's range. Answers
// false, leaving `result` alone, when the truncated product cannot decide, when the value lies
// exactly half-way between two doubles, or when the result would be subnormal or overflow: the caller
// then converts by other means.
inline bool eiselLemire(uint64_t mantissa, int exponent, bool negative, double& result) {
  constexpr int exponent_bias = 1023;
  constexpr uint64_t low_nine_bits = 0x1FF;

  const int leadingZeros = std::countl_zero(mantissa);
  mantissa <<= leadingZeros;
  // 217706 / 2^16 approximates log2(10) closely enough over the table's range.
  uint64_t binaryExponent = static_cast<uint64_t>(((217706 * exponent) >> 16) + 64 + exponent_bias - leadingZeros);

  const power_of_five_128& power = powerOfFive(exponent);
  const unsigned __int128 first = static_cast<unsigned __int128>(mantissa) * power.high;
  uint64_t high = static_cast<uint64_t>(first >> 64);
  uint64_t low = static_cast<uint64_t>(first);

  // The bits below the 54 kept ones are all ones and adding the mantissa could carry into them:
  // the truncated table's missing low half decides, so take it into the product.
  if ((high & low_nine_bits) == low_nine_bits && low + mantissa < mantissa) {
    const unsigned __int128 second = static_cast<unsigned __int128>(mantissa) * power.low;
    const uint64_t secondHigh = static_cast<uint64_t>(second >> 64);
    const uint64_t secondLow = static_cast<uint64_t>(second);
    uint64_t mergedHigh = high;
    const uint64_t mergedLow = low + secondHigh;
    if (mergedLow < low) {
      ++mergedHigh;
    }
    if ((mergedHigh & low_nine_bits) == low_nine_bits && mergedLow + 1 == 0 && secondLow + mantissa < mantissa) {
      return false;
    }
    high = mergedHigh;
    low = mergedLow;
  }

  const uint64_t topBit = high >> 63;
  uint64_t bits = high >> (topBit + 9);
  binaryExponent -= 1 ^ topBit;

  // Nothing but zeros was dropped below a final half bit: a tie, which rounding to even would break
  // only with the exact value that the truncated product does not carry.
  if (low == 0 && (high & low_nine_bits) == 0 && (bits & 3) == 1) {
    return false;
  }

  bits += bits & 1;
  bits >>= 1;
  if (bits >> 53 != 0) {
    bits >>= 1;
    ++binaryExponent;
  }
  // Unsigned wrap folds both "subnormal" (0 or below) and "infinite" (0x7FF or above) into one test.
  if (binaryExponent - 1 >= 0x7FF - 1) {
    return false;
  }
  uint64_t word = (binaryExponent << 52) | (bits & 0x000FFFFFFFFFFFFF);
  if (negative) {
    word |= uint64_t{1} << 63;
  }
  result = std::bit_cast<double>(word);
  return true;
}

}  // namespace zarn::number_detail
