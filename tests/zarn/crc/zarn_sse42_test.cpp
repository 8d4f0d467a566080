#include "zarn/crc/zarn_sse42.h"

#include <gtest/gtest.h>

#include "tests/zarn/crc/crc32c_reference.h"

namespace {

using namespace crc32c_test;

class CrcSse42Test : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!__builtin_cpu_supports("sse4.2") || !__builtin_cpu_supports("pclmul")) {
      GTEST_SKIP() << "processor lacks SSE4.2 or PCLMULQDQ";
    }
  }
};

void checksum(const void* data, std::uint32_t length, std::uint32_t& crc) { zarn::crc_sse42::crc32(data, length, crc); }

TEST_F(CrcSse42Test, CheckValues) {
  expectCheckValues(checksum);
  expectCheckValues([](const void* data, std::uint32_t length, std::uint32_t& crc) {
    std::uint8_t copy[9];
    zarn::crc_sse42::crc32_and_copy(copy, data, length, crc);
  });
}

TEST_F(CrcSse42Test, GeneralEntryMatchesReferenceAtEveryLengthAndAlignment) { expectEveryLengthAndAlignment(checksum); }

TEST_F(CrcSse42Test, CopyMatchesReferenceAndCopiesExactlyAtEveryLengthAndAlignment) {
  expectCopyEveryLengthAndAlignment(zarn::crc_sse42::crc32_and_copy);
}

TEST_F(CrcSse42Test, LongPathsFromTheirShortestInputs) {
  const sample& data = theSample();
  guarded_destination destination;
  for (std::size_t offset = 0; offset < 8; ++offset) {
    for (std::uint32_t length : {255u, 256u, 257u, 400u, 6144u + 7u}) {
      std::uint32_t crc = kStart;
      if (length >= 256) {
        zarn::_crc_sse4_detail::_crc32_3way(data.at(offset), length, crc);
        EXPECT_EQ(crc, data.expected(offset, length)) << offset << " " << length;
      }
      crc = kStart;
      zarn::_crc_and_copy_sse4_detail::_crc32_and_copy_3way(destination.at(offset), data.at(offset), length, crc);
      EXPECT_EQ(crc, data.expected(offset, length)) << offset << " " << length;
      EXPECT_EQ(destination.check(offset, data.at(offset), length), "");
    }
  }
}

TEST_F(CrcSse42Test, CopyEndHandlesBelow64AndLeavesLongerInputsAlone) {
  const sample& data = theSample();
  guarded_destination destination;
  for (std::size_t offset = 0; offset < 8; ++offset) {
    for (std::uint32_t length = 0; length < 64; ++length) {
      std::uint32_t crc = kStart;
      zarn::_crc_and_copy_sse4_detail::_crc32_and_copy_8_end(destination.at(offset), data.at(offset), length, crc);
      EXPECT_EQ(crc, data.expected(offset, length)) << offset << " " << length;
      EXPECT_EQ(destination.check(offset, data.at(offset), length), "");
    }
  }
  std::uint32_t crc = kStart;
  zarn::_crc_and_copy_sse4_detail::_crc32_and_copy_8_end(destination.at(0), data.at(0), 64, crc);
  EXPECT_EQ(crc, kStart);
  EXPECT_EQ(destination.check(0, data.at(0), 0), "");
}

TEST_F(CrcSse42Test, TwoRegisterFormEqualsTwoCalls) {
  expectTwoRegistersEqualTwoCalls([](const void* data, std::uint32_t length, std::uint32_t& crc,
                                     std::uint32_t& crc2) { zarn::crc_sse42::crc32(data, length, crc, crc2); },
                                  checksum);
}

TEST_F(CrcSse42Test, FixedLengthFormsEqualTheGeneralEntry) {
  expectFixedLengthForms(zarn::crc_sse42::crc32_32, zarn::crc_sse42::crc32_60, zarn::crc_sse42::crc32_96,
                         zarn::crc_sse42::crc32_and_copy_116);
}

TEST_F(CrcSse42Test, ContinuationAcrossPaths) {
  expectContinuation(checksum);
  expectContinuation([](const void* data, std::uint32_t length, std::uint32_t& crc) {
    static guarded_destination destination;
    zarn::crc_sse42::crc32_and_copy(destination.at(0), data, length, crc);
  });
}

}  // namespace
