#include "zarn/crc/zarn_crc64.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zarn::crc {
namespace {

constexpr const std::array<std::uint64_t, 256>& kByteTable = crc_tables<0u>::jones_crc64;

using slicing_tables = bex::crc::reflected_crc64_tables<8>;

// Table k gives the register of byte i followed by k zero bytes, so eight lookups advance by a word.
constexpr std::uint64_t nextSlicingEntry(std::uint64_t previous) {
  return (previous >> 8) ^ kByteTable[previous & 0xFFu];
}

// Compile-time constants, so a name hashed before init is already right.
constexpr slicing_tables kSlicingTables =
    bex::crc::makeReflectedCrc64Tables<8>(_crc64_detail::kReflectedJonesPolynomial);
static_assert(kSlicingTables[1][1] == nextSlicingEntry(0x7AD870C830358979ull));

std::uint64_t byteStep(std::uint64_t reg, std::uint8_t byte) { return (reg >> 8) ^ kByteTable[(reg ^ byte) & 0xFFu]; }

std::uint64_t wordStep(std::uint64_t reg, const std::uint8_t* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  reg ^= word;
  return kSlicingTables[7][reg & 0xFFu] ^ kSlicingTables[6][(reg >> 8) & 0xFFu] ^
         kSlicingTables[5][(reg >> 16) & 0xFFu] ^ kSlicingTables[4][(reg >> 24) & 0xFFu] ^
         kSlicingTables[3][(reg >> 32) & 0xFFu] ^ kSlicingTables[2][(reg >> 40) & 0xFFu] ^
         kSlicingTables[1][(reg >> 48) & 0xFFu] ^ kSlicingTables[0][reg >> 56];
}

}  // namespace

void init() { init_crc64(); }

void init_crc64() {
  for (std::size_t k = 0; k < kSlicingTables.size(); ++k) {
    for (std::size_t i = 0; i < 256; ++i) {
      const std::uint64_t expected = k == 0 ? kByteTable[i] : nextSlicingEntry(kSlicingTables[k - 1][i]);
      if (kSlicingTables[k][i] != expected) {
        std::fprintf(stderr, "name hash slicing table %zu differs from its derivation at entry %zu\n", k, i);
        std::abort();
      }
    }
  }
}

std::uint64_t crc64(const void* data, std::uint64_t length, std::uint64_t crc) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  if (length >= 8) {
    for (; (reinterpret_cast<std::uintptr_t>(bytes) & 7u) != 0; ++bytes, --length) {
      crc = byteStep(crc, *bytes);
    }
    for (; length >= 8; bytes += 8, length -= 8) {
      crc = wordStep(crc, bytes);
    }
  }
  for (; length != 0; ++bytes, --length) {
    crc = byteStep(crc, *bytes);
  }
  return crc;
}

void crc64_R(const void* data, std::uint64_t length, std::uint64_t& crc) { crc = crc64(data, length, crc); }

}  // namespace zarn::crc
