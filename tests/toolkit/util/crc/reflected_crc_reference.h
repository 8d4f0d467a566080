#pragma once

#include <cstddef>
#include <cstdint>

// Shared by the CRC tests: a reflected CRC computed one bit at a time over the raw register, nothing
// inverted. Slow and plainly right, it is what the table and carry-less forms are checked against.
namespace crc_test {

template <typename Register, Register ReflectedPolynomial>
struct reflected_crc_reference {
  // The register after one more byte.
  static Register byte(Register reg, std::uint8_t value) {
    reg ^= value;
    for (int bit = 0; bit < 8; ++bit) {
      reg = (reg >> 1) ^ ((reg & 1u) != 0 ? ReflectedPolynomial : Register{0});
    }
    return reg;
  }

  // The register after `length` more bytes.
  static Register bytes(const std::uint8_t* data, std::size_t length, Register reg) {
    for (std::size_t i = 0; i < length; ++i) {
      reg = byte(reg, data[i]);
    }
    return reg;
  }
};

}  // namespace crc_test
