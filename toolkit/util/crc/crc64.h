#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "toolkit/util/crc/crc_target.h"
#include "toolkit/util/crc/reflected_crc64_tables.h"

// The field-path hash: CRC-64 with the reflected ECMA-182 polynomial and the CRC-64/XZ parameters, the hash
// of the text of message field paths. Not interchangeable with the name hash zarn::crc::crc64.
//
// crc64 takes and returns finished values: 0 starts a hash and a previous result continues it, so the hash
// of A followed by B is crc64(B, crc64(A, 0)). The pieces below it work on the raw register and invert
// nothing. Up to 32 bytes are one or two groups of independent lookups in constant tables; longer inputs
// fold 16-byte blocks by carry-less multiplication, the 128-byte-aligned middle of long inputs in eight
// lanes. The compatibility build (ZARN_COMPAT_BUILD) hashes by table lookups only, with the same values.
// Everything is pure and thread-safe.
namespace _crc64_util {

inline constexpr std::uint64_t kReflectedPolynomial = 0xC96C5795D7870F42ull;

// Sixteen tables: T0[i] is the register after the byte i started at 0; Tk[i] after the byte i followed by
// k zero bytes.
using lookup_tables = bex::crc::reflected_crc64_tables<16>;

inline constexpr lookup_tables crc64_tables = bex::crc::makeReflectedCrc64Tables<16>(kReflectedPolynomial);
static_assert(crc64_tables[0][1] == 0xB32E4CBE03A75F6Full);

namespace _lookup_detail {

template <std::size_t I>
constexpr std::uint8_t registerByte(std::uint64_t crc) {
  if constexpr (I < 8) {
    return static_cast<std::uint8_t>(crc >> (8 * I));
  } else {
    return 0;
  }
}

template <std::size_t N>
constexpr std::uint64_t registerBeyond(std::uint64_t crc) {
  if constexpr (N < 8) {
    return crc >> (8 * N);
  } else {
    return 0;
  }
}

// One independent lookup per byte, XORed together: no loop and no dependency between the lookups.
template <std::size_t N, std::size_t... I>
[[gnu::always_inline]] inline std::uint64_t lookups(std::uint64_t crc, const std::uint8_t* bytes,
                                                    std::index_sequence<I...>) {
  return (crc64_tables[N - 1 - I][bytes[I] ^ registerByte<I>(crc)] ^ ...) ^ registerBeyond<N>(crc);
}

}  // namespace _lookup_detail

// The register after exactly N bytes (1 to 16), one lookup per byte. Register first, data second.
template <std::size_t N>
[[gnu::always_inline]] inline std::uint64_t crc64ParallelTableLookup(std::uint64_t crc, const void* data) {
  static_assert(N >= 1 && N <= 16);
  return _lookup_detail::lookups<N>(crc, static_cast<const std::uint8_t*>(data), std::make_index_sequence<N>{});
}

// The register after `length` bytes; a length of 0 or above 32 leaves it unchanged.
std::uint64_t crc64Small(const void* data, std::uint64_t length, std::uint64_t crc);

// The register after `length` bytes, by table lookups only.
std::uint64_t crc64RuntimeLookup(const void* data, std::uint64_t length, std::uint64_t crc);

// Advances `crc` over `length` bytes by 16-byte folding and answers true; declines (false, `crc` untouched)
// when `length` is below 16 plus the distance from `data` to the next 16-byte boundary.
BEX_TARGET_SSE42_PCLMUL bool crc64SIMDby16(const void* data, std::uint64_t length, std::uint64_t& crc);

// The register after `length` bytes in eight 16-byte lanes: `data` 16-byte aligned, `length` a multiple of
// 128 and at least 128.
BEX_TARGET_SSE42_PCLMUL std::uint64_t crc64SIMDFoldAligned128(const void* data, std::uint64_t length,
                                                              std::uint64_t crc);

// A stretch outside the eight-lane middle: lookups up to 32 bytes, folding beyond.
inline std::uint64_t crc64Piece(const void* data, std::uint64_t length, std::uint64_t crc) {
  if (length <= 32) {
    return crc64Small(data, length, crc);
  }
  if (!crc64SIMDby16(data, length, crc)) {
    crc = crc64RuntimeLookup(data, length, crc);
  }
  return crc;
}

// The CRC-64/XZ value of the bytes, continuing the previous value `crc` (0 to start).
inline std::uint64_t crc64(const void* data, std::uint64_t length, std::uint64_t crc) {
  std::uint64_t reg = ~crc;
#ifdef ZARN_COMPAT_BUILD
  reg = length <= 32 ? crc64Small(data, length, reg) : crc64RuntimeLookup(data, length, reg);
#else
  if (length <= 32) {
    reg = crc64Small(data, length, reg);
  } else {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const std::uint64_t head = -reinterpret_cast<std::uintptr_t>(bytes) & 127u;
    if (length < head + 256) {
      reg = crc64Piece(bytes, length, reg);
    } else {
      const std::uint64_t middle = (length - head) & ~std::uint64_t{127};
      reg = crc64Piece(bytes, head, reg);
      reg = crc64SIMDFoldAligned128(bytes + head, middle, reg);
      reg = crc64Piece(bytes + head + middle, length - head - middle, reg);
    }
  }
#endif
  return ~reg;
}

}  // namespace _crc64_util
