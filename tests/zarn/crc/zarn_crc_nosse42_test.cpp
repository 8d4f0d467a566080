#include "zarn/crc/zarn_crc_nosse42.h"

#include <gtest/gtest.h>

#include "tests/zarn/crc/crc32c_reference.h"

namespace {

using namespace crc32c_test;

void checksum(const void* data, std::uint32_t length, std::uint32_t& crc) {
  zarn::crc_nosse42::crc32(data, length, crc);
}

TEST(CrcNoSse42Test, CheckValues) {
  expectCheckValues(checksum);
  expectCheckValues([](const void* data, std::uint32_t length, std::uint32_t& crc) {
    std::uint8_t copy[9];
    zarn::crc_nosse42::crc32_and_copy(copy, data, length, crc);
  });
}

TEST(CrcNoSse42Test, GeneralEntryMatchesReferenceAtEveryLengthAndAlignment) { expectEveryLengthAndAlignment(checksum); }

TEST(CrcNoSse42Test, CopyMatchesReferenceAndCopiesExactlyAtEveryLengthAndAlignment) {
  expectCopyEveryLengthAndAlignment(zarn::crc_nosse42::crc32_and_copy);
}

TEST(CrcNoSse42Test, TwoRegisterFormEqualsTwoCalls) {
  expectTwoRegistersEqualTwoCalls([](const void* data, std::uint32_t length, std::uint32_t& crc,
                                     std::uint32_t& crc2) { zarn::crc_nosse42::crc32(data, length, crc, crc2); },
                                  checksum);
}

TEST(CrcNoSse42Test, FixedLengthFormsEqualTheGeneralEntry) {
  expectFixedLengthForms(zarn::crc_nosse42::crc32_32, zarn::crc_nosse42::crc32_60, zarn::crc_nosse42::crc32_96,
                         zarn::crc_nosse42::crc32_and_copy_116);
}

TEST(CrcNoSse42Test, Continuation) { expectContinuation(checksum); }

}  // namespace
