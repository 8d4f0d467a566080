#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Lookup tables of a reflected (least significant bit first) CRC-64, built at compile time. Both of the
// server's CRC-64 hashes take theirs from here, each with its own polynomial.
namespace bex::crc {

template <std::size_t Count>
using reflected_crc64_tables = std::array<std::array<std::uint64_t, 256>, Count>;

// Table 0 holds the register after the byte i started at 0; table k the register after the byte i followed
// by k zero bytes, so k + 1 lookups advance the register by k + 1 bytes at once.
template <std::size_t Count>
constexpr reflected_crc64_tables<Count> makeReflectedCrc64Tables(std::uint64_t reflectedPolynomial) {
  reflected_crc64_tables<Count> tables{};
  for (std::uint64_t byte = 0; byte < 256; ++byte) {
    std::uint64_t reg = byte;
    for (int bit = 0; bit < 8; ++bit) {
      reg = (reg >> 1) ^ ((reg & 1u) != 0 ? reflectedPolynomial : 0u);
    }
    tables[0][byte] = reg;
  }
  for (std::size_t k = 1; k < Count; ++k) {
    for (std::size_t i = 0; i < 256; ++i) {
      const std::uint64_t previous = tables[k - 1][i];
      tables[k][i] = (previous >> 8) ^ tables[0][previous & 0xFFu];
    }
  }
  return tables;
}

}  // namespace bex::crc
