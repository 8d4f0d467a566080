#include "zarn/crc/zarn_crc_nosse42.h"

#include <cstring>

namespace zarn {
namespace {

constexpr const std::array<std::uint32_t, 4 * 256>& kTables = _crc_nosse42_detail::crc_tables<0>::lookup_crc32;

// Four lookups per 4-byte word, then the last 0 to 3 bytes singly; no alignment.
std::uint32_t advance(const std::uint8_t* bytes, std::uint32_t length, std::uint32_t reg) {
  for (; length >= 4; length -= 4, bytes += 4) {
    std::uint32_t word;
    std::memcpy(&word, bytes, sizeof word);
    reg ^= word;
    reg = kTables[3 * 256 + (reg & 0xFFu)] ^ kTables[2 * 256 + ((reg >> 8) & 0xFFu)] ^
          kTables[256 + ((reg >> 16) & 0xFFu)] ^ kTables[reg >> 24];
  }
  for (; length != 0; --length, ++bytes) {
    reg = (reg >> 8) ^ kTables[(reg ^ *bytes) & 0xFFu];
  }
  return reg;
}

const std::uint8_t* asBytes(const void* data) { return static_cast<const std::uint8_t*>(data); }

}  // namespace

namespace crc_nosse42 {

void crc32(const void* data, std::uint32_t length, std::uint32_t& crc) { crc = advance(asBytes(data), length, crc); }

void crc32(const void* data, std::uint32_t length, std::uint32_t& crc, std::uint32_t& crc2) {
  crc = advance(asBytes(data), length, crc);
  crc2 = advance(asBytes(data), length, crc2);
}

void crc32_32(const void* data, std::uint32_t& crc) { crc = advance(asBytes(data), 32, crc); }

void crc32_60(const void* data, std::uint32_t& crc) { crc = advance(asBytes(data), 60, crc); }

void crc32_96(const void* data, std::uint32_t& crc) { crc = advance(asBytes(data), 96, crc); }

void crc32_and_copy(void* dst, const void* src, std::uint32_t length, std::uint32_t& crc) {
  if (length != 0) {
    std::memcpy(dst, src, length);
  }
  crc = advance(asBytes(src), length, crc);
}

void crc32_and_copy_116(void* dst, const void* src, std::uint32_t& crc) { crc32_and_copy(dst, src, 116, crc); }

}  // namespace crc_nosse42

}  // namespace zarn
