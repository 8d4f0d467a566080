#include "zarn/core/zarn_byte_search.h"

#include <immintrin.h>

#include "toolkit/util/system/cpu.h"

// The block reads deliberately cover bytes outside the range (never outside its pages), which the
// sanitizers would report as overflows or races on neighbouring data.
#define ZARN_BLOCK_READS __attribute__((no_sanitize("address", "thread")))

namespace zarn::byte_search {

namespace {

constexpr int kEqualAny = _SIDD_UBYTE_OPS | _SIDD_CMP_EQUAL_ANY | _SIDD_LEAST_SIGNIFICANT;

const __m128i* blockOf(const void* data) {
  return reinterpret_cast<const __m128i*>(reinterpret_cast<std::uintptr_t>(data) & ~std::uintptr_t{15});
}

unsigned offsetInBlock(const void* data) { return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(data) & 15); }

// One bit per byte of the block that equals the needle.
unsigned matches(const __m128i* block, __m128i needle) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_load_si128(block), needle)));
}

}  // namespace

__attribute__((target("sse4.2"))) ZARN_BLOCK_READS std::size_t findSse42(const void* data, std::size_t length,
                                                                         std::uint8_t byte) {
  if (length == 0) {
    return kNotFound;
  }
  const __m128i* block = blockOf(data);
  const unsigned skip = offsetInBlock(data);
  const __m128i needle = _mm_set1_epi8(static_cast<char>(byte));
  // The bytes before the start are replaced by one that differs from the needle, so the compare skips them.
  const __m128i before = _mm_cmplt_epi8(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                        _mm_set1_epi8(static_cast<char>(skip)));
  const __m128i head = _mm_blendv_epi8(_mm_load_si128(block), _mm_xor_si128(needle, _mm_set1_epi8(1)), before);
  const std::size_t headBytes = 16 - skip;
  const int headLength = static_cast<int>(length < headBytes ? skip + length : 16);
  const int headIndex = _mm_cmpestri(needle, 1, head, headLength, kEqualAny);
  if (headIndex != 16) {
    return static_cast<std::size_t>(headIndex) - skip;
  }
  // Whole blocks, then the last one cut at the end by the compare's explicit length.
  for (std::size_t offset = headBytes; offset < length; offset += 16) {
    ++block;
    const std::size_t remaining = length - offset;
    const int blockLength = remaining < 16 ? static_cast<int>(remaining) : 16;
    const int index = _mm_cmpestri(needle, 1, _mm_load_si128(block), blockLength, kEqualAny);
    if (index != 16) {
      return offset + static_cast<std::size_t>(index);
    }
  }
  return kNotFound;
}

ZARN_BLOCK_READS std::size_t findSse2(const void* data, std::size_t length, std::uint8_t byte) {
  if (length == 0) {
    return kNotFound;
  }
  const __m128i* block = blockOf(data);
  const unsigned skip = offsetInBlock(data);
  const __m128i needle = _mm_set1_epi8(static_cast<char>(byte));
  // A match at or past `length` lies after the range, and nothing in the range came before it.
  const auto within = [length](std::size_t index) { return index < length ? index : kNotFound; };
  const unsigned head = matches(block, needle) >> skip;
  if (head != 0) {
    return within(static_cast<std::size_t>(__builtin_ctz(head)));
  }
  std::size_t offset = 16 - skip;  // index of the next block's first byte
  ++block;
  // Four blocks per step while they all start inside the range. A byte equal to the needle XORs to 0, so the
  // unsigned minimum of the four blocks holds a 0 where any of them matched.
  const __m128i zero = _mm_setzero_si128();
  for (; offset + 48 < length; offset += 64, block += 4) {
    const __m128i x0 = _mm_xor_si128(_mm_load_si128(block), needle);
    const __m128i x1 = _mm_xor_si128(_mm_load_si128(block + 1), needle);
    const __m128i x2 = _mm_xor_si128(_mm_load_si128(block + 2), needle);
    const __m128i x3 = _mm_xor_si128(_mm_load_si128(block + 3), needle);
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(_mm_min_epu8(x0, x1), _mm_min_epu8(x2, x3)), zero)) != 0) {
      const auto bits = [zero](__m128i x) {
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, zero))));
      };
      const std::uint64_t all = bits(x0) | bits(x1) << 16 | bits(x2) << 32 | bits(x3) << 48;
      return within(offset + static_cast<std::size_t>(__builtin_ctzll(all)));
    }
  }
  for (; offset < length; offset += 16, ++block) {
    const unsigned found = matches(block, needle);
    if (found != 0) {
      return within(offset + static_cast<std::size_t>(__builtin_ctz(found)));
    }
  }
  return kNotFound;
}

bool sse42Usable() {
#ifdef ZARN_COMPAT_BUILD
  return false;
#else
  return bex::system::cpu::isSSE42();
#endif
}

}  // namespace zarn::byte_search
