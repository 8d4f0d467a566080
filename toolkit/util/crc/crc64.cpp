#include "toolkit/util/crc/crc64.h"

#include <immintrin.h>

#define BEX_CRC64_INLINE BEX_TARGET_SSE42_PCLMUL __attribute__((always_inline)) inline

namespace _crc64_util {
namespace {

// x^e mod P, bit-reflected: the coefficient of x^i in bit 63 - i.
constexpr std::uint64_t xPowerModP(unsigned exponent) {
  std::uint64_t reg = 1ull << 63;
  for (unsigned e = 0; e < exponent; ++e) {
    reg = (reg >> 1) ^ ((reg & 1u) != 0 ? kReflectedPolynomial : 0u);
  }
  return reg;
}

// Folding a 16-byte value forward over D bits multiplies its low half by K(D + 63) and its high half by
// K(D - 1). Index D / 128, for D = 128 to 1024.
struct alignas(16) fold_constants {
  std::uint64_t forLow;
  std::uint64_t forHigh;
};

constexpr std::array<fold_constants, 9> makeFoldConstants() {
  std::array<fold_constants, 9> constants{};
  for (unsigned blocks = 1; blocks < constants.size(); ++blocks) {
    constants[blocks] = {xPowerModP(128 * blocks + 63), xPowerModP(128 * blocks - 1)};
  }
  return constants;
}

constexpr std::array<fold_constants, 9> kFold = makeFoldConstants();
static_assert(kFold[1].forLow == 0xE05DD497CA393AE4ull && kFold[1].forHigh == 0xDABE95AFC7875F40ull);
static_assert(kFold[8].forLow == 0x8757D71D4FCC1000ull && kFold[8].forHigh == 0xD7D86B2AF73DE740ull);

constexpr std::uint64_t kReduceConstant = xPowerModP(127);

// floor(x^128 / P) by long division in normal form: the coefficients of x^0 to x^63 (x^64 is always 1).
constexpr std::uint64_t barrettQuotientLow() {
  constexpr std::uint64_t normalPolynomialLow = 0x42F0E1EBA9EA3693ull;  // P without its x^64 term
  std::uint64_t window = 0;  // coefficients of x^(j-1) down to x^(j-64) of the running remainder
  bool top = true;           // coefficient of x^j
  std::uint64_t quotient = 0;
  for (int j = 128; j >= 64; --j) {
    if (top) {
      if (j < 128) {
        quotient |= 1ull << (j - 64);
      }
      window ^= normalPolynomialLow;
    }
    top = (window >> 63) != 0;
    window <<= 1;
  }
  return quotient;
}

// A 65-bit polynomial with x^i in bit 64 - i, keeping bits 0 to 63: x^64 lands in bit 0, x^0 is dropped.
constexpr std::uint64_t reflect65(std::uint64_t lowCoefficients) {
  std::uint64_t reflected = 1;  // x^64
  for (int i = 1; i < 64; ++i) {
    if (((lowCoefficients >> i) & 1u) != 0) {
      reflected |= 1ull << (64 - i);
    }
  }
  return reflected;
}

static_assert((barrettQuotientLow() & 1u) == 0, "the dropped x^0 coefficient of the Barrett quotient must be 0");
constexpr std::uint64_t kBarrettMu = reflect65(barrettQuotientLow());
constexpr std::uint64_t kPolynomial65 = reflect65(0x42F0E1EBA9EA3693ull);
static_assert(kReduceConstant == 0xDABE95AFC7875F40ull);
static_assert(kBarrettMu == 0x9C3E466C172963D5ull);
static_assert(kPolynomial65 == 0x92D8AF2BAF0E1E85ull);

std::uint64_t lookupUpTo16(std::uint64_t crc, const std::uint8_t* bytes, std::uint64_t length) {
  switch (length) {
    case 1:
      return crc64ParallelTableLookup<1>(crc, bytes);
    case 2:
      return crc64ParallelTableLookup<2>(crc, bytes);
    case 3:
      return crc64ParallelTableLookup<3>(crc, bytes);
    case 4:
      return crc64ParallelTableLookup<4>(crc, bytes);
    case 5:
      return crc64ParallelTableLookup<5>(crc, bytes);
    case 6:
      return crc64ParallelTableLookup<6>(crc, bytes);
    case 7:
      return crc64ParallelTableLookup<7>(crc, bytes);
    case 8:
      return crc64ParallelTableLookup<8>(crc, bytes);
    case 9:
      return crc64ParallelTableLookup<9>(crc, bytes);
    case 10:
      return crc64ParallelTableLookup<10>(crc, bytes);
    case 11:
      return crc64ParallelTableLookup<11>(crc, bytes);
    case 12:
      return crc64ParallelTableLookup<12>(crc, bytes);
    case 13:
      return crc64ParallelTableLookup<13>(crc, bytes);
    case 14:
      return crc64ParallelTableLookup<14>(crc, bytes);
    case 15:
      return crc64ParallelTableLookup<15>(crc, bytes);
    case 16:
      return crc64ParallelTableLookup<16>(crc, bytes);
    default:
      return crc;
  }
}

BEX_CRC64_INLINE __m128i load(const std::uint8_t* alignedBytes) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(alignedBytes));
}

BEX_CRC64_INLINE __m128i withRegister(__m128i block, std::uint64_t crc) {
  return _mm_xor_si128(block, _mm_cvtsi64_si128(static_cast<long long>(crc)));
}

// The value carried forward over 128 * blocks bits.
BEX_CRC64_INLINE __m128i fold(__m128i value, unsigned blocks) {
  const __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(&kFold[blocks]));
  return _mm_xor_si128(_mm_clmulepi64_si128(value, k, 0x00), _mm_clmulepi64_si128(value, k, 0x11));
}

// The 64-bit register of a 128-bit value: fold the low half onto the high half, then Barrett reduction.
BEX_CRC64_INLINE std::uint64_t reduce(__m128i value) {
  const __m128i folded =
      _mm_xor_si128(_mm_clmulepi64_si128(value, _mm_cvtsi64_si128(static_cast<long long>(kReduceConstant)), 0x00),
                    _mm_srli_si128(value, 8));
  const __m128i muAndPolynomial =
      _mm_set_epi64x(static_cast<long long>(kPolynomial65), static_cast<long long>(kBarrettMu));
  const __m128i t1 = _mm_clmulepi64_si128(folded, muAndPolynomial, 0x00);
  const __m128i t2 = _mm_clmulepi64_si128(t1, muAndPolynomial, 0x10);
  const __m128i result = _mm_xor_si128(_mm_xor_si128(t2, _mm_slli_si128(t1, 8)), folded);
  return static_cast<std::uint64_t>(_mm_extract_epi64(result, 1));
}

// The register after `count` (1 to 8) aligned blocks: the register goes into the first block, every block
// is folded onto the last, one reduction.
BEX_CRC64_INLINE std::uint64_t foldBlocks(const std::uint8_t* bytes, unsigned count, std::uint64_t crc) {
  const __m128i first = withRegister(load(bytes), crc);
  if (count == 1) {
    return reduce(first);
  }
  __m128i sum = _mm_xor_si128(load(bytes + 16 * (count - 1)), fold(first, count - 1));
  for (unsigned block = 1; block + 1 < count; ++block) {
    sum = _mm_xor_si128(sum, fold(load(bytes + 16 * block), count - 1 - block));
  }
  return reduce(sum);
}

}  // namespace

std::uint64_t crc64Small(const void* data, std::uint64_t length, std::uint64_t crc) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  if (length == 0 || length > 32) {
    return crc;
  }
  if (length <= 16) {
    return lookupUpTo16(crc, bytes, length);
  }
  crc = crc64ParallelTableLookup<16>(crc, bytes);
  return lookupUpTo16(crc, bytes + 16, length - 16);
}

std::uint64_t crc64RuntimeLookup(const void* data, std::uint64_t length, std::uint64_t crc) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  for (; length > 32; bytes += 32, length -= 32) {
    crc = crc64ParallelTableLookup<16>(crc, bytes);
    crc = crc64ParallelTableLookup<16>(crc, bytes + 16);
  }
  return crc64Small(bytes, length, crc);
}

BEX_TARGET_SSE42_PCLMUL bool crc64SIMDby16(const void* data, std::uint64_t length, std::uint64_t& crc) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  const std::uint64_t head = -reinterpret_cast<std::uintptr_t>(bytes) & 15u;
  if (length < head + 16) {
    return false;
  }
  std::uint64_t reg = crc64Small(bytes, head, crc);
  bytes += head;
  length -= head;
  for (; length > 128; bytes += 128, length -= 128) {
    reg = foldBlocks(bytes, 8, reg);
  }
  if (length >= 16) {
    const unsigned count = static_cast<unsigned>(length / 16);
    reg = foldBlocks(bytes, count, reg);
    bytes += 16 * count;
    length -= 16 * count;
  }
  crc = crc64Small(bytes, length, reg);
  return true;
}

BEX_TARGET_SSE42_PCLMUL std::uint64_t crc64SIMDFoldAligned128(const void* data, std::uint64_t length,
                                                              std::uint64_t crc) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  __m128i lanes[8];
#pragma GCC unroll 8
  for (unsigned lane = 0; lane < 8; ++lane) {
    lanes[lane] = load(bytes + 16 * lane);
  }
  lanes[0] = withRegister(lanes[0], crc);
  for (std::uint64_t offset = 128; offset < length; offset += 128) {
#pragma GCC unroll 8
    for (unsigned lane = 0; lane < 8; ++lane) {
      lanes[lane] = _mm_xor_si128(fold(lanes[lane], 8), load(bytes + offset + 16 * lane));
    }
  }
  __m128i sum = lanes[7];
#pragma GCC unroll 7
  for (unsigned lane = 0; lane < 7; ++lane) {
    sum = _mm_xor_si128(sum, fold(lanes[lane], 7 - lane));
  }
  return reduce(sum);
}

}  // namespace _crc64_util
