#include "zarn/crc/zarn_crc64.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/toolkit/util/crc/reflected_crc_reference.h"

namespace {

// The Jones polynomial, reflected.
using reference = crc_test::reflected_crc_reference<std::uint64_t, 0x95AC9329AC4BC9B5ull>;

const std::uint8_t* digits() { return reinterpret_cast<const std::uint8_t*>("123456789"); }

// Defined first so that it runs before any test calls init: the tables are constant, so no start-up
// step is needed for a right value.
TEST(NameHashTest, CheckValuesWithoutInit) {
  EXPECT_EQ(zarn::crc::crc64(digits(), 9, 0), 0xE9C6D914C4B8D9CAull);
  EXPECT_EQ(zarn::crc::crc64(digits(), 9, ~0ull), 0xCAA717168609F281ull);
  EXPECT_EQ(zarn::crc::crc64(digits(), 0, 0x1234ull), 0x1234ull);
}

TEST(NameHashTest, InitIsRepeatableAndChangesNothing) {
  zarn::crc::init();
  zarn::crc::init();
  zarn::crc::init_crc64();
  EXPECT_EQ(zarn::crc::crc64(digits(), 9, ~0ull), 0xCAA717168609F281ull);
}

TEST(NameHashTest, MatchesReferenceAtEveryLengthAndAddressModulo8) {
  std::vector<std::uint8_t> buffer(1100);
  for (std::size_t i = 0; i < buffer.size(); ++i) {
    buffer[i] = static_cast<std::uint8_t>(i * 131 + 7);
  }
  for (std::size_t offset = 0; offset < 8; ++offset) {
    std::uint64_t expected = ~0ull;
    for (std::size_t length = 0; length <= 1024; ++length) {
      if (length > 0) {
        expected = reference::byte(expected, buffer[offset + length - 1]);
      }
      ASSERT_EQ(zarn::crc::crc64(buffer.data() + offset, length, ~0ull), expected)
          << "offset " << offset << " length " << length;
    }
  }
}

TEST(NameHashTest, ContinuesFromTheRegisterAfterThePrefix) {
  std::vector<std::uint8_t> buffer(300);
  for (std::size_t i = 0; i < buffer.size(); ++i) {
    buffer[i] = static_cast<std::uint8_t>(i ^ 0x5A);
  }
  const std::uint64_t whole = reference::bytes(buffer.data(), buffer.size(), ~0ull);
  for (std::size_t cut : {0u, 1u, 7u, 8u, 9u, 150u, 300u}) {
    const std::uint64_t head = zarn::crc::crc64(buffer.data(), cut, ~0ull);
    EXPECT_EQ(zarn::crc::crc64(buffer.data() + cut, buffer.size() - cut, head), whole) << cut;
    std::uint64_t running = ~0ull;
    zarn::crc::crc64_R(buffer.data(), cut, running);
    zarn::crc::crc64_R(buffer.data() + cut, buffer.size() - cut, running);
    EXPECT_EQ(running, whole) << cut;
  }
}

TEST(NameHashTest, ByteTableAdvancesTheRegisterByOneByte) {
  const auto& table = zarn::crc::crc_tables<0u>::jones_crc64;
  const std::uint64_t before = zarn::crc::crc64(digits(), 9, ~0ull);
  const std::uint8_t one = 0x01;
  EXPECT_EQ((before >> 8) ^ table[(before ^ one) & 0xFF], zarn::crc::crc64(&one, 1, before));
}

}  // namespace
