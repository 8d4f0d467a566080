#include "toolkit/util/crc/crc64.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/toolkit/util/crc/reflected_crc_reference.h"

namespace {

// Reflected ECMA-182.
using reference = crc_test::reflected_crc_reference<std::uint64_t, 0xC96C5795D7870F42ull>;

// Pseudo-random bytes starting on a 128-byte boundary, so that at(offset) sets the address modulo 128.
class sample {
 public:
  explicit sample(std::size_t length) : _bytes(length + 256) {
    std::uint64_t state = 0x243F6A8885A308D3ull;
    for (std::uint8_t& byte : _bytes) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      byte = static_cast<std::uint8_t>(state >> 56);
    }
  }

  const std::uint8_t* at(std::size_t offset) const {
    const auto base = reinterpret_cast<std::uintptr_t>(_bytes.data());
    return _bytes.data() + ((128 - base % 128) % 128) + offset;
  }

 private:
  std::vector<std::uint8_t> _bytes;
};

bool hasCarrylessMultiply() { return __builtin_cpu_supports("sse4.2") && __builtin_cpu_supports("pclmul"); }

const std::uint8_t* digits() { return reinterpret_cast<const std::uint8_t*>("123456789"); }

TEST(FieldPathHashTest, CheckValues) {
  EXPECT_EQ(_crc64_util::crc64(digits(), 9, 0), 0x995DC9BBDF1939FAull);
  EXPECT_EQ(_crc64_util::crc64(digits(), 0, 0), 0u);
  EXPECT_EQ(_crc64_util::crc64(digits(), 0, 0x1234u), 0x1234u);
}

TEST(FieldPathHashTest, DispatcherAndTableMethodMatchReferenceAtEveryLengthAndAddressModulo128) {
  if (!hasCarrylessMultiply()) {
    GTEST_SKIP() << "processor lacks PCLMULQDQ";
  }
  constexpr std::size_t kMaxLength = 1100;
  const sample data(kMaxLength + 128);
  for (std::size_t offset = 0; offset < 128; ++offset) {
    const std::uint8_t* bytes = data.at(offset);
    std::uint64_t reg = ~0ull;
    for (std::size_t length = 0; length <= kMaxLength; ++length) {
      if (length > 0) {
        reg = reference::byte(reg, bytes[length - 1]);
      }
      const std::uint64_t dispatched = _crc64_util::crc64(bytes, length, 0);
      const std::uint64_t lookedUp = ~_crc64_util::crc64RuntimeLookup(bytes, length, ~0ull);
      if (dispatched != ~reg || lookedUp != ~reg) {
        FAIL() << "offset " << offset << " length " << length << std::hex << ": dispatcher " << dispatched
               << ", table method " << lookedUp << ", reference " << ~reg;
      }
    }
  }
}

TEST(FieldPathHashTest, SeveralKilobytes) {
  if (!hasCarrylessMultiply()) {
    GTEST_SKIP() << "processor lacks PCLMULQDQ";
  }
  const sample data(70000);
  for (std::size_t offset : {0u, 1u, 15u, 16u, 64u, 127u}) {
    for (std::size_t length : {4096u, 5000u, 65536u + 77u}) {
      const std::uint64_t expected = ~reference::bytes(data.at(offset), length, ~0ull);
      EXPECT_EQ(_crc64_util::crc64(data.at(offset), length, 0), expected) << offset << " " << length;
      EXPECT_EQ(~_crc64_util::crc64RuntimeLookup(data.at(offset), length, ~0ull), expected);
    }
  }
}

TEST(FieldPathHashTest, ContinuesFromThePreviousHash) {
  const sample data(3000);
  const std::uint8_t* bytes = data.at(3);
  const std::uint64_t whole = _crc64_util::crc64(bytes, 3000, 0);
  for (std::size_t cut : {0u, 1u, 32u, 33u, 500u, 2999u, 3000u}) {
    EXPECT_EQ(_crc64_util::crc64(bytes + cut, 3000 - cut, _crc64_util::crc64(bytes, cut, 0)), whole) << cut;
  }
}

TEST(FieldPathHashTest, SmallCoversOneTo32BytesAndLeavesOtherLengthsAlone) {
  const sample data(64);
  const std::uint64_t start = 0x0123456789ABCDEFull;
  EXPECT_EQ(_crc64_util::crc64Small(data.at(0), 0, start), start);
  EXPECT_EQ(_crc64_util::crc64Small(data.at(0), 33, start), start);
  for (std::size_t length = 1; length <= 32; ++length) {
    EXPECT_EQ(_crc64_util::crc64Small(data.at(5), length, start), reference::bytes(data.at(5), length, start))
        << length;
  }
}

TEST(FieldPathHashTest, By16DeclinesBelowSixteenPastTheBoundary) {
  if (!hasCarrylessMultiply()) {
    GTEST_SKIP() << "processor lacks PCLMULQDQ";
  }
  const sample data(512);
  for (std::size_t offset = 0; offset < 16; ++offset) {
    const std::size_t head = (16 - offset) % 16;
    std::uint64_t crc = 0x55u;
    EXPECT_FALSE(_crc64_util::crc64SIMDby16(data.at(offset), head + 15, crc));
    EXPECT_EQ(crc, 0x55u);
    for (std::size_t length : {head + 16, head + 128, head + 129, head + 300}) {
      crc = 0x55u;
      EXPECT_TRUE(_crc64_util::crc64SIMDby16(data.at(offset), length, crc));
      EXPECT_EQ(crc, reference::bytes(data.at(offset), length, 0x55u)) << offset << " " << length;
    }
  }
}

TEST(FieldPathHashTest, EightLaneFoldOverAlignedMultiplesOf128) {
  if (!hasCarrylessMultiply()) {
    GTEST_SKIP() << "processor lacks PCLMULQDQ";
  }
  const sample data(4096);
  for (std::size_t length : {128u, 256u, 1024u, 4096u}) {
    for (std::size_t offset : {0u, 16u, 48u}) {
      EXPECT_EQ(_crc64_util::crc64SIMDFoldAligned128(data.at(offset), length, 0x77u),
                reference::bytes(data.at(offset), length, 0x77u))
          << offset << " " << length;
    }
  }
}

}  // namespace
