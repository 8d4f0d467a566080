#include "zarn/crc/zarn_sse42.h"

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstring>

#include "zarn/crc/zarn_crc32c_polynomial.h"

#define ZARN_CRC32C_INLINE BEX_TARGET_SSE42_PCLMUL __attribute__((always_inline)) inline

namespace zarn {
namespace {

// Three streams of L bytes each are summed separately and then joined. Blocks of 3 x 2048 bytes while at
// least 6144 bytes remain; below that one block of three equal streams of 8 x floor(remaining / 24) bytes
// while at least 144 remain, so streams have 6 to 256 words.
constexpr std::uint32_t kLongStreamBytes = 2048;
constexpr std::uint32_t kLongBlockThreshold = 3 * kLongStreamBytes;
constexpr std::uint32_t kMinBlockBytes = 144;
constexpr std::uint32_t kMaxStreamWords = kLongStreamBytes / 8;

// How far ahead a copy asks for its destination lines with write intent. Record writers copy into mapped
// pages that are seldom cached, and three interleaved store streams would otherwise wait on every line.
constexpr std::uint32_t kStorePrefetchBytes = 256;

// Entry n (index n - 1) carries a stream register across the n words of one (K2) or two (K1) later
// streams: K1 = x^(128n-33) mod P, K2 = x^(64n-33) mod P, bit-reflected. The 33 is the x^32 that the final
// CRC32 step multiplies in plus the one-bit shift of a reflected carry-less product.
struct combine_constants {
  std::uint32_t k1;
  std::uint32_t k2;
};

constexpr std::array<combine_constants, kMaxStreamWords> makeCombineTable() {
  std::array<combine_constants, kMaxStreamWords> table{};
  std::uint32_t power = 0x80000000u;  // x^0 in reflected form
  for (std::uint32_t exponent = 1; exponent <= 128 * kMaxStreamWords - 33; ++exponent) {
    power = _crc32c_detail::multiplyByX(power);
    const std::uint32_t shifted = exponent + 33;
    if (shifted % 64 == 0 && shifted / 64 <= kMaxStreamWords) {
      table[shifted / 64 - 1].k2 = power;
    }
    if (shifted % 128 == 0) {
      table[shifted / 128 - 1].k1 = power;
    }
  }
  return table;
}

constexpr std::array<combine_constants, kMaxStreamWords> kCombineTable = makeCombineTable();
static_assert(kCombineTable[0].k1 == 0x493C7D27u && kCombineTable[0].k2 == 0x00000001u);
static_assert(kCombineTable[255].k1 == 0x82F89C77u && kCombineTable[255].k2 == 0xA51B6135u);

// Yields the input as words in memory order.
class reading_cursor {
 public:
  explicit reading_cursor(const void* src) : _src(static_cast<const std::uint8_t*>(src)) {}

  template <class Word>
  Word take() {
    Word word;
    std::memcpy(&word, _src, sizeof word);
    _src += sizeof word;
    return word;
  }

  // The word at `offset` from the cursor, which does not move.
  template <class Word>
  Word wordAt(std::uint32_t offset) const {
    Word word;
    std::memcpy(&word, _src + offset, sizeof word);
    return word;
  }

  // Nothing is stored.
  void prepareStore(std::uint32_t) const {}

  reading_cursor at(std::uint32_t offset) const { return reading_cursor(_src + offset); }
  std::uintptr_t address() const { return reinterpret_cast<std::uintptr_t>(_src); }

 private:
  const std::uint8_t* _src;
};

// Yields the input as words in memory order and stores each at the same offset of the destination.
class copying_cursor {
 public:
  copying_cursor(void* dst, const void* src)
      : _dst(static_cast<std::uint8_t*>(dst)), _src(static_cast<const std::uint8_t*>(src)) {}

  template <class Word>
  Word take() {
    Word word;
    std::memcpy(&word, _src, sizeof word);
    std::memcpy(_dst, &word, sizeof word);
    _src += sizeof word;
    _dst += sizeof word;
    return word;
  }

  template <class Word>
  Word wordAt(std::uint32_t offset) const {
    Word word;
    std::memcpy(&word, _src + offset, sizeof word);
    std::memcpy(_dst + offset, &word, sizeof word);
    return word;
  }

  void prepareStore(std::uint32_t offset) const { __builtin_prefetch(_dst + offset, 1, 3); }

  copying_cursor at(std::uint32_t offset) const { return copying_cursor(_dst + offset, _src + offset); }
  std::uintptr_t address() const { return reinterpret_cast<std::uintptr_t>(_src); }
  void* dst() const { return _dst; }
  const void* src() const { return _src; }

 private:
  std::uint8_t* _dst;
  const std::uint8_t* _src;
};

ZARN_CRC32C_INLINE std::uint64_t step(std::uint64_t reg, std::uint64_t word) { return _mm_crc32_u64(reg, word); }
ZARN_CRC32C_INLINE std::uint64_t step(std::uint64_t reg, std::uint32_t word) {
  return _mm_crc32_u32(static_cast<std::uint32_t>(reg), word);
}
ZARN_CRC32C_INLINE std::uint64_t step(std::uint64_t reg, std::uint16_t word) {
  return _mm_crc32_u16(static_cast<std::uint32_t>(reg), word);
}
ZARN_CRC32C_INLINE std::uint64_t step(std::uint64_t reg, std::uint8_t word) {
  return _mm_crc32_u8(static_cast<std::uint32_t>(reg), word);
}

// The register (or pair of registers) an operation advances.
struct one_register {
  std::uint64_t value;

  template <class Word>
  ZARN_CRC32C_INLINE void feed(Word word) {
    value = step(value, word);
  }
};

struct two_registers {
  std::uint64_t first;
  std::uint64_t second;

  template <class Word>
  ZARN_CRC32C_INLINE void feed(Word word) {
    first = step(first, word);
    second = step(second, word);
  }
};

template <class Cursor, class Registers>
ZARN_CRC32C_INLINE void tail(Cursor& cursor, std::uint32_t length, Registers& regs) {
  if ((length & 4) != 0) {
    regs.feed(cursor.template take<std::uint32_t>());
  }
  if ((length & 2) != 0) {
    regs.feed(cursor.template take<std::uint16_t>());
  }
  if ((length & 1) != 0) {
    regs.feed(cursor.template take<std::uint8_t>());
  }
}

// Whole 8-byte words, then the 4-, 2- and 1-byte tail.
template <class Cursor, class Registers>
ZARN_CRC32C_INLINE void wordsThenTail(Cursor& cursor, std::uint32_t length, Registers& regs) {
  for (; length >= 8; length -= 8) {
    regs.feed(cursor.template take<std::uint64_t>());
  }
  tail(cursor, length, regs);
}

// Up to 32 bytes without a loop.
template <class Cursor, class Registers>
ZARN_CRC32C_INLINE void upTo32(Cursor& cursor, std::uint32_t length, Registers& regs) {
  if (length > 16) {
    regs.feed(cursor.template take<std::uint64_t>());
    regs.feed(cursor.template take<std::uint64_t>());
    length -= 16;
  }
  if (length >= 8) {
    regs.feed(cursor.template take<std::uint64_t>());
    length -= 8;
  }
  if (length >= 8) {
    regs.feed(cursor.template take<std::uint64_t>());
    length -= 8;
  }
  tail(cursor, length, regs);
}

template <class Cursor, class Registers>
ZARN_CRC32C_INLINE std::uint32_t groupsOf64(Cursor& cursor, std::uint32_t length, Registers& regs) {
  for (; length >= 64; length -= 64) {
#pragma GCC unroll 8
    for (int word = 0; word < 8; ++word) {
      regs.feed(cursor.template take<std::uint64_t>());
    }
  }
  return length;
}

// Single bytes up to the next 8-byte boundary of the source; returns the bytes left. `length` exceeds 7.
template <class Cursor, class Registers>
ZARN_CRC32C_INLINE std::uint32_t alignTo8(Cursor& cursor, std::uint32_t length, Registers& regs) {
  for (std::uint32_t prefix = static_cast<std::uint32_t>(-cursor.address() & 7u); prefix != 0; --prefix) {
    regs.feed(cursor.template take<std::uint8_t>());
    --length;
  }
  return length;
}

// The single-stream schedule above 32 bytes: align, 64-byte groups, words, tail.
template <class Cursor, class Registers>
ZARN_CRC32C_INLINE void singleStream(Cursor& cursor, std::uint32_t length, Registers& regs) {
  length = alignTo8(cursor, length, regs);
  length = groupsOf64(cursor, length, regs);
  wordsThenTail(cursor, length, regs);
}

// Inputs too short for three streams: without a loop up to 32 bytes, the single-stream schedule above.
template <class Cursor, class Registers>
ZARN_CRC32C_INLINE void oneStream(Cursor& cursor, std::uint32_t length, Registers& regs) {
  if (length <= 32) {
    upTo32(cursor, length, regs);
  } else {
    singleStream(cursor, length, regs);
  }
}

// The register after a fixed-length header: a leading 4-byte word when the length is 4 past a multiple of
// 8, then whole words.
template <std::uint32_t Length, class Cursor>
ZARN_CRC32C_INLINE std::uint32_t fixedLength(Cursor cursor, std::uint32_t crc) {
  static_assert(Length % 8 == 0 || Length % 8 == 4, "headers are whole words, or a 4-byte word and words");
  one_register reg{crc};
  if constexpr (Length % 8 == 4) {
    reg.feed(cursor.template take<std::uint32_t>());
  }
  for (std::uint32_t word = 0; word < Length / 8; ++word) {
    reg.feed(cursor.template take<std::uint64_t>());
  }
  return static_cast<std::uint32_t>(reg.value);
}

// clmul(u, k1) XOR clmul(v, k2) for 32-bit operands.
ZARN_CRC32C_INLINE std::uint64_t carryAcross(std::uint64_t u, std::uint64_t v, const combine_constants& k) {
  const __m128i uProduct = _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(u)),
                                                _mm_cvtsi32_si128(static_cast<int>(k.k1)), 0x00);
  const __m128i vProduct = _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(v)),
                                                _mm_cvtsi32_si128(static_cast<int>(k.k2)), 0x00);
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_xor_si128(uProduct, vProduct)));
}

// Aligns, then runs blocks of three interleaved streams while at least 144 bytes remain. Returns the
// bytes left (below 144) with the cursor after the last block.
template <class Cursor>
ZARN_CRC32C_INLINE std::uint32_t threeWayBlocks(Cursor& cursor, std::uint32_t length, one_register& reg) {
  length = alignTo8(cursor, length, reg);
  while (length >= kMinBlockBytes) {
    const std::uint32_t streamBytes = length >= kLongBlockThreshold ? kLongStreamBytes : 8 * (length / 24);
    const std::uint32_t last = streamBytes - 8;
    const Cursor v = cursor.at(streamBytes);
    const Cursor w = cursor.at(2 * streamBytes);
    std::uint64_t cu = reg.value;
    std::uint64_t cv = 0;
    std::uint64_t cw = 0;
    std::uint32_t offset = 0;
    for (; offset + 64 <= last; offset += 64) {
      cursor.prepareStore(offset + kStorePrefetchBytes);
      v.prepareStore(offset + kStorePrefetchBytes);
      w.prepareStore(offset + kStorePrefetchBytes);
#pragma GCC unroll 8
      for (std::uint32_t word = offset; word < offset + 64; word += 8) {
        cu = step(cu, cursor.template wordAt<std::uint64_t>(word));
        cv = step(cv, v.template wordAt<std::uint64_t>(word));
        cw = step(cw, w.template wordAt<std::uint64_t>(word));
      }
    }
    for (; offset < last; offset += 8) {
      cu = step(cu, cursor.template wordAt<std::uint64_t>(offset));
      cv = step(cv, v.template wordAt<std::uint64_t>(offset));
      cw = step(cw, w.template wordAt<std::uint64_t>(offset));
    }
    cu = step(cu, cursor.template wordAt<std::uint64_t>(last));
    cv = step(cv, v.template wordAt<std::uint64_t>(last));
    const std::uint64_t carried = carryAcross(cu, cv, kCombineTable[streamBytes / 8 - 1]);
    reg.value = step(cw, carried ^ w.template wordAt<std::uint64_t>(last));
    cursor = cursor.at(3 * streamBytes);
    length -= 3 * streamBytes;
  }
  return length;
}

}  // namespace

namespace crc_sse42 {

BEX_TARGET_SSE42_PCLMUL void crc32(const void* data, std::uint32_t length, std::uint32_t& crc) {
  if (length >= 256) {
    _crc_sse4_detail::_crc32_3way(data, length, crc);
    return;
  }
  reading_cursor cursor(data);
  one_register reg{crc};
  oneStream(cursor, length, reg);
  crc = static_cast<std::uint32_t>(reg.value);
}

BEX_TARGET_SSE42_PCLMUL void crc32(const void* data, std::uint32_t length, std::uint32_t& crc, std::uint32_t& crc2) {
  reading_cursor cursor(data);
  two_registers regs{crc, crc2};
  oneStream(cursor, length, regs);
  crc = static_cast<std::uint32_t>(regs.first);
  crc2 = static_cast<std::uint32_t>(regs.second);
}

BEX_TARGET_SSE42_PCLMUL void crc32_32(const void* data, std::uint32_t& crc) {
  crc = fixedLength<32>(reading_cursor(data), crc);
}

BEX_TARGET_SSE42_PCLMUL void crc32_60(const void* data, std::uint32_t& crc) {
  crc = fixedLength<60>(reading_cursor(data), crc);
}

BEX_TARGET_SSE42_PCLMUL void crc32_96(const void* data, std::uint32_t& crc) {
  crc = fixedLength<96>(reading_cursor(data), crc);
}

BEX_TARGET_SSE42_PCLMUL void crc32_and_copy(void* dst, const void* src, std::uint32_t length, std::uint32_t& crc) {
  if (length >= 255) {
    _crc_and_copy_sse4_detail::_crc32_and_copy_3way(dst, src, length, crc);
    return;
  }
  copying_cursor cursor(dst, src);
  one_register reg{crc};
  oneStream(cursor, length, reg);
  crc = static_cast<std::uint32_t>(reg.value);
}

BEX_TARGET_SSE42_PCLMUL void crc32_and_copy_116(void* dst, const void* src, std::uint32_t& crc) {
  crc = fixedLength<116>(copying_cursor(dst, src), crc);
}

}  // namespace crc_sse42

namespace _crc_sse4_detail {

BEX_TARGET_SSE42_PCLMUL void _crc32_3way(const void* data, std::uint32_t length, std::uint32_t& crc) {
  reading_cursor cursor(data);
  one_register reg{crc};
  length = threeWayBlocks(cursor, length, reg);
  length = groupsOf64(cursor, length, reg);
  wordsThenTail(cursor, length, reg);
  crc = static_cast<std::uint32_t>(reg.value);
}

}  // namespace _crc_sse4_detail

namespace _crc_and_copy_sse4_detail {

BEX_TARGET_SSE42_PCLMUL void _crc32_and_copy_3way(void* dst, const void* src, std::uint32_t length,
                                                  std::uint32_t& crc) {
  copying_cursor cursor(dst, src);
  one_register reg{crc};
  length = threeWayBlocks(cursor, length, reg);
  length = groupsOf64(cursor, length, reg);
  if (length <= 16) {
    upTo32(cursor, length, reg);
    crc = static_cast<std::uint32_t>(reg.value);
    return;
  }
  crc = static_cast<std::uint32_t>(reg.value);
  _crc32_and_copy_8_end(cursor.dst(), cursor.src(), length, crc);
}

BEX_TARGET_SSE42_PCLMUL void _crc32_and_copy_8_end(void* dst, const void* src, std::uint32_t length,
                                                   std::uint32_t& crc) {
  if (length >= 64) {
    return;
  }
  copying_cursor cursor(dst, src);
  one_register reg{crc};
  wordsThenTail(cursor, length, reg);
  crc = static_cast<std::uint32_t>(reg.value);
}

}  // namespace _crc_and_copy_sse4_detail

}  // namespace zarn
