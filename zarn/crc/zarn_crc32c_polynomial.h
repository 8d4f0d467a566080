#pragma once

#include <cstdint>

// The CRC-32C polynomial in the reflected (least significant bit first) form that both CRC-32C variants
// and their constant tables are derived from. For the table generators of zarn_sse42 and zarn_crc_nosse42.
namespace zarn::_crc32c_detail {

inline constexpr std::uint32_t kReflectedPolynomial = 0x82F63B78u;

// One step of the reflected register: multiply by x modulo the polynomial.
constexpr std::uint32_t multiplyByX(std::uint32_t reg) {
  return (reg >> 1) ^ ((reg & 1u) != 0 ? kReflectedPolynomial : 0u);
}

// The register after one byte whose value is `byte`, started at 0: entry `byte` of the byte table.
constexpr std::uint32_t byteTableEntry(std::uint32_t byte) {
  std::uint32_t reg = byte;
  for (int bit = 0; bit < 8; ++bit) {
    reg = multiplyByX(reg);
  }
  return reg;
}

}  // namespace zarn::_crc32c_detail
