#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/toolkit/util/crc/reflected_crc_reference.h"

// Shared by the CRC-32C tests of both variants: a bit-by-bit reference and exhaustive checks of every
// length 0..8200 at every address modulo 8, plus inputs of several 6144-byte blocks, against it.
namespace crc32c_test {

inline constexpr std::uint32_t kStart = 0xFFFFFFFFu;
inline constexpr std::uint32_t kExhaustiveLimit = 8200;
inline constexpr std::array<std::uint32_t, 8> kMultiBlockLengths = {3 * 6144,        3 * 6144 + 1,   3 * 6144 + 63,
                                                                    3 * 6144 + 143,  3 * 6144 + 144, 3 * 6144 + 1005,
                                                                    3 * 6144 + 6143, 4 * 6144 + 77};
inline constexpr std::uint32_t kMaxLength = 4 * 6144 + 77;

// The Castagnoli polynomial, reflected.
using reference = crc_test::reflected_crc_reference<std::uint32_t, 0x82F63B78u>;

// One pseudo-random buffer and, for each start address modulo 8, the reference register after every prefix.
class sample {
 public:
  sample() : _bytes(kMaxLength + 16) {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    for (std::uint8_t& byte : _bytes) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      byte = static_cast<std::uint8_t>(state >> 56);
    }
    for (std::size_t offset = 0; offset < 8; ++offset) {
      std::vector<std::uint32_t>& prefix = _prefixes[offset];
      prefix.resize(kMaxLength + 1);
      prefix[0] = kStart;
      for (std::size_t n = 1; n <= kMaxLength; ++n) {
        prefix[n] = reference::byte(prefix[n - 1], at(offset)[n - 1]);
      }
    }
  }

  // Byte 0 of the returned address lies at `offset` modulo 8.
  const std::uint8_t* at(std::size_t offset) const {
    const auto base = reinterpret_cast<std::uintptr_t>(_bytes.data());
    return _bytes.data() + ((8 - base % 8) % 8) + offset;
  }

  // The reference register after `length` bytes from at(offset), started at kStart.
  std::uint32_t expected(std::size_t offset, std::size_t length) const { return _prefixes[offset][length]; }

 private:
  std::vector<std::uint8_t> _bytes;
  std::array<std::vector<std::uint32_t>, 8> _prefixes;
};

inline const sample& theSample() {
  static const sample instance;
  return instance;
}

template <class Visit>
void forEveryLength(Visit&& visit) {
  for (std::uint32_t length = 0; length <= kExhaustiveLimit; ++length) {
    if (!visit(length)) {
      return;
    }
  }
  for (std::uint32_t length : kMultiBlockLengths) {
    if (!visit(length)) {
      return;
    }
  }
}

// `checksum(data, length, crc)` must give the reference register at every length and alignment.
template <class Checksum>
void expectEveryLengthAndAlignment(Checksum&& checksum) {
  const sample& data = theSample();
  for (std::size_t offset = 0; offset < 8; ++offset) {
    forEveryLength([&](std::uint32_t length) {
      std::uint32_t crc = kStart;
      checksum(data.at(offset), length, crc);
      if (crc != data.expected(offset, length)) {
        ADD_FAILURE() << "offset " << offset << " length " << length << ": got " << std::hex << crc << " expected "
                      << data.expected(offset, length);
        return false;
      }
      return true;
    });
  }
}

// A destination buffer with guard bytes on both sides, refilled after every case.
class guarded_destination {
 public:
  static constexpr std::size_t kGuard = 16;
  static constexpr std::uint8_t kFill = 0xA5;

  guarded_destination() : _bytes(kMaxLength + 2 * kGuard + 8, kFill) {}

  std::uint8_t* at(std::size_t offset) { return _bytes.data() + kGuard + offset; }

  // Empty when dst holds src and the guards are intact; otherwise what went wrong. Restores the fill.
  std::string check(std::size_t offset, const std::uint8_t* src, std::size_t length) {
    std::uint8_t* dst = at(offset);
    std::string fault;
    if (length != 0 && std::memcmp(dst, src, length) != 0) {
      fault = "destination differs from source";
    }
    for (std::size_t i = 1; i <= kGuard; ++i) {
      if (dst[-static_cast<std::ptrdiff_t>(i)] != kFill || dst[length + i - 1] != kFill) {
        fault = "guard byte overwritten";
      }
    }
    std::memset(dst, kFill, length);
    return fault;
  }

 private:
  std::vector<std::uint8_t> _bytes;
};

// `copy(dst, src, length, crc)` must give the reference register and an exact copy, at every length, every
// source alignment and a destination alignment that differs from it.
template <class Copy>
void expectCopyEveryLengthAndAlignment(Copy&& copy) {
  const sample& data = theSample();
  guarded_destination destination;
  for (std::size_t offset = 0; offset < 8; ++offset) {
    const std::size_t dstOffset = (offset * 5 + 3) % 8;
    forEveryLength([&](std::uint32_t length) {
      std::uint32_t crc = kStart;
      copy(destination.at(dstOffset), data.at(offset), length, crc);
      const std::string fault = destination.check(dstOffset, data.at(offset), length);
      if (crc != data.expected(offset, length) || !fault.empty()) {
        ADD_FAILURE() << "offset " << offset << " length " << length << ": got " << std::hex << crc << " expected "
                      << data.expected(offset, length) << " " << fault;
        return false;
      }
      return true;
    });
  }
}

// The check values: "123456789" from 0xFFFFFFFF (the complement of the published 0xE3069283) and from 0.
template <class Checksum>
void expectCheckValues(Checksum&& checksum) {
  const auto* digits = reinterpret_cast<const std::uint8_t*>("123456789");
  std::uint32_t crc = 0xFFFFFFFFu;
  checksum(digits, 9, crc);
  EXPECT_EQ(crc, 0x1CF96D7Cu);
  crc = 0;
  checksum(digits, 9, crc);
  EXPECT_EQ(crc, 0x58E3FA20u);
}

// Advancing over A and then over B equals advancing over A followed by B, wherever the cut falls.
template <class Checksum>
void expectContinuation(Checksum&& checksum) {
  const sample& data = theSample();
  constexpr std::array<std::uint32_t, 9> kCuts = {0, 1, 17, 33, 255, 256, 6145, 12288, 20000};
  for (std::size_t offset = 0; offset < 8; ++offset) {
    for (std::uint32_t cut : kCuts) {
      for (std::uint32_t rest : {0u, 5u, 300u, 4000u}) {
        std::uint32_t crc = kStart;
        checksum(data.at(offset), cut, crc);
        checksum(data.at(offset) + cut, rest, crc);
        EXPECT_EQ(crc, data.expected(offset, cut + rest)) << "offset " << offset << " cut " << cut;
      }
    }
  }
}

// `twoRegisters(data, length, crc, crc2)` equals two separate calls of `checksum`.
template <class TwoRegisters, class Checksum>
void expectTwoRegistersEqualTwoCalls(TwoRegisters&& twoRegisters, Checksum&& checksum) {
  const sample& data = theSample();
  for (std::size_t offset = 0; offset < 8; ++offset) {
    for (std::uint32_t length = 0; length <= 700; ++length) {
      std::uint32_t crc = kStart;
      std::uint32_t crc2 = 0x12345678u;
      twoRegisters(data.at(offset), length, crc, crc2);
      std::uint32_t single = kStart;
      std::uint32_t single2 = 0x12345678u;
      checksum(data.at(offset), length, single);
      checksum(data.at(offset), length, single2);
      if (crc != single || crc2 != single2 || crc != data.expected(offset, length)) {
        ADD_FAILURE() << "offset " << offset << " length " << length;
        return;
      }
    }
  }
}

// The unrolled header forms equal the reference over their fixed lengths; the copy leaves an exact copy.
using fixed_checksum = void (*)(const void*, std::uint32_t&);
using fixed_copy = void (*)(void*, const void*, std::uint32_t&);

inline void expectFixedLengthForms(fixed_checksum crc32_32, fixed_checksum crc32_60, fixed_checksum crc32_96,
                                   fixed_copy crc32_and_copy_116) {
  const sample& data = theSample();
  guarded_destination destination;
  for (std::size_t offset = 0; offset < 8; ++offset) {
    std::uint32_t crc = kStart;
    crc32_32(data.at(offset), crc);
    EXPECT_EQ(crc, data.expected(offset, 32));
    crc = kStart;
    crc32_60(data.at(offset), crc);
    EXPECT_EQ(crc, data.expected(offset, 60));
    crc = kStart;
    crc32_96(data.at(offset), crc);
    EXPECT_EQ(crc, data.expected(offset, 96));
    crc = kStart;
    crc32_and_copy_116(destination.at(7 - offset), data.at(offset), crc);
    EXPECT_EQ(crc, data.expected(offset, 116));
    EXPECT_EQ(destination.check(7 - offset, data.at(offset), 116), "");
  }
}

}  // namespace crc32c_test
