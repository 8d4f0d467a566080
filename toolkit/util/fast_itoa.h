#pragma once

// Decimal digits of unsigned integers without division instructions or a per-digit loop.
//
// Quotients by 10, 100, 10^4 and 10^8 come from fixed-point multiplications, and up to eight digits are
// made at once in the byte lanes of one 64-bit word. The routines store whole 2-, 4- and 8-byte groups, so
// the buffer must have room for 20 bytes (10 for `itoa`); bytes after the returned end, within that room,
// may be overwritten. No sign, no leading zero, no NUL. Any thread may call them.

#include <bit>
#include <cstdint>
#include <cstring>

namespace bex::fast_itoa {

namespace _fast_itoa_detail {

constexpr uint64_t zeroBias8 = 0x3030303030303030ULL;

inline void store16(char* out, uint16_t word) noexcept { std::memcpy(out, &word, sizeof word); }
inline void store32(char* out, uint32_t word) noexcept { std::memcpy(out, &word, sizeof word); }
inline void store64(char* out, uint64_t word) noexcept { std::memcpy(out, &word, sizeof word); }

// value / 10^4 for value < 10^8.
constexpr uint32_t div1e4(uint32_t value) noexcept {
  return static_cast<uint32_t>((static_cast<uint64_t>(value) * 109951163ULL) >> 40);
}

// value / 10^8 for any 64-bit value.
constexpr uint64_t div1e8(uint64_t value) noexcept {
  return static_cast<uint64_t>((static_cast<unsigned __int128>(value) * 12379400392853802749ULL) >> 90);
}

// The digit pair of each 16-bit lane (values below 100) as tens in the low and ones in the high byte.
constexpr uint64_t splitPairs(uint64_t lanes) noexcept {
  const uint64_t tens = ((lanes * 103) >> 10) & 0x000F000F000F000FULL;
  const uint64_t ones = lanes - tens * 10;
  return tens | (ones << 8);
}

// Four digits of a value below 10^4, most significant in the lowest byte, without the '0' bias.
constexpr uint32_t digits4(uint32_t value) noexcept {
  const uint32_t high = (value * 10486) >> 20;  // value / 100
  const uint32_t low = value - high * 100;
  return static_cast<uint32_t>(splitPairs(high | (low << 16)));
}

// Eight digits of a value below 10^8, most significant in the lowest byte, without the '0' bias.
constexpr uint64_t digits8(uint32_t value) noexcept {
  const uint32_t high4 = div1e4(value);
  const uint64_t quads = high4 | (static_cast<uint64_t>(value - high4 * 10000) << 32);
  const uint64_t high2 = ((quads * 10486) >> 20) & 0x0000007F0000007FULL;  // each half / 100
  const uint64_t pairs = high2 | ((quads - high2 * 100) << 16);
  return splitPairs(pairs);
}

// Below 100: one or two digits from a 2-byte store.
inline char* write2(char* out, uint32_t value) noexcept {
  const uint32_t tens = (value * 103) >> 10;
  const uint32_t word = (tens | ((value - tens * 10) << 8)) + 0x3030;
  const bool single = value < 10;
  store16(out, static_cast<uint16_t>(single ? word >> 8 : word));  // a select, not a variable shift
  return out + 2 - single;
}

// 1 to 9,999 with the leading zeros dropped; a 4-byte store.
inline char* write4(char* out, uint32_t value) noexcept {
  const uint32_t digits = digits4(value);
  const int zeros = std::countr_zero(digits) / 8;
  store32(out, (digits + 0x30303030U) >> (8 * zeros));
  return out + 4 - zeros;
}

// 1 to 99,999,999 with the leading zeros dropped; an 8-byte store.
inline char* write8(char* out, uint32_t value) noexcept {
  const uint64_t digits = digits8(value);
  const int zeros = std::countr_zero(digits) / 8;
  store64(out, (digits + zeroBias8) >> (8 * zeros));
  return out + 8 - zeros;
}

// Exactly eight digits of a value below 10^8, leading zeros kept.
inline char* write8Full(char* out, uint32_t value) noexcept {
  store64(out, digits8(value) + zeroBias8);
  return out + 8;
}

// Values below 10^10: up to two leading digits and one full group.
inline char* writeBelow1e10(char* out, uint64_t value) noexcept {
  if (value < 100) return write2(out, static_cast<uint32_t>(value));
  if (value < 10000) return write4(out, static_cast<uint32_t>(value));
  if (value < 100000000) return write8(out, static_cast<uint32_t>(value));
  const uint64_t lead = div1e8(value);
  out = write2(out, static_cast<uint32_t>(lead));
  return write8Full(out, static_cast<uint32_t>(value - lead * 100000000));
}

}  // namespace _fast_itoa_detail

// Writes the 1 to 10 digits of `value`; returns the address after the last one.
inline char* itoa(char* buffer, uint32_t value) noexcept { return _fast_itoa_detail::writeBelow1e10(buffer, value); }

// Writes the 1 to 20 digits of `value`; returns the address after the last one.
inline char* ltoa(char* buffer, uint64_t value) noexcept {
  using namespace _fast_itoa_detail;
  if (value < 10000000000ULL) return writeBelow1e10(buffer, value);
  const uint64_t high = div1e8(value);
  const auto low = static_cast<uint32_t>(value - high * 100000000);
  if (value < 10000000000000000ULL) {
    buffer = write8(buffer, static_cast<uint32_t>(high));
    return write8Full(buffer, low);
  }
  const uint64_t lead = div1e8(high);
  buffer = write4(buffer, static_cast<uint32_t>(lead));
  buffer = write8Full(buffer, static_cast<uint32_t>(high - lead * 100000000));
  return write8Full(buffer, low);
}

// A '-' for a negative value, then its digits: `itoa` for 32-bit values, `ltoa` for 64-bit ones, with the
// same room rules plus one byte for the sign. The magnitude is taken as unsigned, so the most negative value
// prints correctly.
inline char* itoaSigned(char* buffer, int32_t value) noexcept {
  uint32_t magnitude = static_cast<uint32_t>(value);
  if (value < 0) {
    *buffer++ = '-';
    magnitude = 0u - magnitude;
  }
  return itoa(buffer, magnitude);
}

inline char* ltoaSigned(char* buffer, int64_t value) noexcept {
  uint64_t magnitude = static_cast<uint64_t>(value);
  if (value < 0) {
    *buffer++ = '-';
    magnitude = 0u - magnitude;
  }
  return ltoa(buffer, magnitude);
}

}  // namespace bex::fast_itoa
