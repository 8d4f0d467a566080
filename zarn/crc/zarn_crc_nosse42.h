#pragma once

#include <array>
#include <cstdint>

#include "zarn/crc/zarn_crc32c_polynomial.h"

// CRC-32C by table lookups, for the compatibility build that runs on processors without SSE4.2 or
// PCLMULQDQ. Same operations, contracts and bit-identical values as zarn::crc_sse42 (see there): the
// caller's register is advanced and never inverted. Callers include zarn/crc/zarn_crc.h.
namespace zarn::crc_nosse42 {

void crc32(const void* data, std::uint32_t length, std::uint32_t& crc);
void crc32(const void* data, std::uint32_t length, std::uint32_t& crc, std::uint32_t& crc2);
void crc32_32(const void* data, std::uint32_t& crc);
void crc32_60(const void* data, std::uint32_t& crc);
void crc32_96(const void* data, std::uint32_t& crc);
void crc32_and_copy(void* dst, const void* src, std::uint32_t length, std::uint32_t& crc);
void crc32_and_copy_116(void* dst, const void* src, std::uint32_t& crc);

}  // namespace zarn::crc_nosse42

namespace zarn::_crc_nosse42_detail {

// Four byte tables, one after the other: T0 is the register after one byte, Tk after that byte followed by
// k zero bytes, so four lookups advance the register by a 4-byte word.
constexpr std::array<std::uint32_t, 4 * 256> makeSlicingTables() {
  std::array<std::uint32_t, 4 * 256> tables{};
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    tables[byte] = _crc32c_detail::byteTableEntry(byte);
  }
  for (std::uint32_t entry = 256; entry < 4 * 256; ++entry) {
    const std::uint32_t previous = tables[entry - 256];
    tables[entry] = (previous >> 8) ^ tables[previous & 0xFFu];
  }
  return tables;
}

// Constant data; crc_tables<0> is the only instance.
template <int Instance>
struct crc_tables {
  static constexpr std::array<std::uint32_t, 4 * 256> lookup_crc32 = makeSlicingTables();
};

static_assert(crc_tables<0>::lookup_crc32[1] == 0xF26B8303u);
static_assert(crc_tables<0>::lookup_crc32[128] == 0x82F63B78u);

}  // namespace zarn::_crc_nosse42_detail
