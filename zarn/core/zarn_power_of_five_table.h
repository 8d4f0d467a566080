#pragma once

#include <array>
#include <cstdint>

namespace zarn::number_detail {

// The 128 most significant bits of 5^q for q from power_of_five_min_exponent to
// power_of_five_max_exponent: the multipliers of the Eisel-Lemire conversion in the number parser.
// For q >= 0 the entry is 5^q shifted so that bit 127 is its top bit (the low bits zero when 5^q is
// shorter); for q < 0 it is floor(2^b / 5^-q) with b chosen the same way, plus one where 5^-q fits
// 64 bits (q from -27). Rounded up there, the product with a mantissa that is a multiple of 5^-q is
// never below the exact value, so exactly representable decimals such as 1.0000000000000000 are
// decided instead of looking inconclusive.
//
// The table is computed by the compiler from those definitions, with exact big-number arithmetic,
// so that no entry is typed by hand and none can be mistyped.
struct power_of_five_128 {
  uint64_t high;
  uint64_t low;
};

inline constexpr int power_of_five_min_exponent = -325;
inline constexpr int power_of_five_max_exponent = 308;
inline constexpr int power_of_five_count = power_of_five_max_exponent - power_of_five_min_exponent + 1;
// The most negative q whose 5^-q fits 64 bits: its reciprocal and those above it are rounded up.
inline constexpr int rounded_up_min_exponent = -27;

namespace power_of_five_generation {

// An unsigned number of 1024 bits, least significant limb first; wide enough for 5^308 (716 bits)
// and for 2^1000, whose quotients by 5^1 .. 5^325 keep at least 245 bits.
struct big_number {
  static constexpr int limb_count = 16;
  uint64_t limbs[limb_count] = {};
};

inline constexpr int reciprocal_scale_bits = 1000;

constexpr void multiplyBy(big_number& n, uint64_t factor) {
  unsigned __int128 carry = 0;
  for (uint64_t& limb : n.limbs) {
    const unsigned __int128 product = static_cast<unsigned __int128>(limb) * factor + carry;
    limb = static_cast<uint64_t>(product);
    carry = product >> 64;
  }
}

// Floor division; applied repeatedly it gives floor(n / divisor^k) exactly.
constexpr void divideBy(big_number& n, uint64_t divisor) {
  unsigned __int128 remainder = 0;
  for (int i = big_number::limb_count - 1; i >= 0; --i) {
    const unsigned __int128 current = (remainder << 64) | n.limbs[i];
    n.limbs[i] = static_cast<uint64_t>(current / divisor);
    remainder = current % divisor;
  }
}

constexpr int topBit(const big_number& n) {
  for (int i = big_number::limb_count - 1; i >= 0; --i) {
    if (n.limbs[i] != 0) {
      return i * 64 + 63 - __builtin_clzll(n.limbs[i]);
    }
  }
  return -1;
}

constexpr uint64_t limbOrZero(const big_number& n, int index) {
  return index >= 0 && index < big_number::limb_count ? n.limbs[index] : 0;
}

// The 64 bits of n from bit `lowest` upwards; bits below bit 0 read as zeros.
constexpr uint64_t bitsFrom(const big_number& n, int lowest) {
  if (lowest <= -64) {
    return 0;
  }
  if (lowest < 0) {
    return n.limbs[0] << -lowest;
  }
  const int index = lowest / 64;
  const int shift = lowest % 64;
  if (shift == 0) {
    return limbOrZero(n, index);
  }
  return (limbOrZero(n, index) >> shift) | (limbOrZero(n, index + 1) << (64 - shift));
}

constexpr power_of_five_128 top128Bits(const big_number& n) {
  const int top = topBit(n);
  return {bitsFrom(n, top - 63), bitsFrom(n, top - 127)};
}

// Never carries out of the high half: the entries it is applied to are not all ones.
constexpr power_of_five_128 plusOne(power_of_five_128 entry) {
  ++entry.low;
  entry.high += entry.low == 0;
  return entry;
}

constexpr std::array<power_of_five_128, power_of_five_count> makeTable() {
  std::array<power_of_five_128, power_of_five_count> table{};

  big_number power{};
  power.limbs[0] = 1;
  for (int q = 0; q <= power_of_five_max_exponent; ++q) {
    table[q - power_of_five_min_exponent] = top128Bits(power);
    multiplyBy(power, 5);
  }

  // floor(2^1000 / 5^n) carries the same top bits as floor(2^b / 5^n) for every b up to 1000.
  big_number reciprocal{};
  reciprocal.limbs[reciprocal_scale_bits / 64] = uint64_t{1} << (reciprocal_scale_bits % 64);
  for (int q = -1; q >= power_of_five_min_exponent; --q) {
    divideBy(reciprocal, 5);
    const power_of_five_128 truncated = top128Bits(reciprocal);
    table[q - power_of_five_min_exponent] = q >= rounded_up_min_exponent ? plusOne(truncated) : truncated;
  }
  return table;
}

}  // namespace power_of_five_generation

inline constexpr std::array<power_of_five_128, power_of_five_count> power_of_five_table =
    power_of_five_generation::makeTable();

// The entry for 5^q; q must lie within the table's range.
constexpr const power_of_five_128& powerOfFive(int q) { return power_of_five_table[q - power_of_five_min_exponent]; }

}  // namespace zarn::number_detail
