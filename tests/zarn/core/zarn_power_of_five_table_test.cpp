#include "zarn/core/zarn_power_of_five_table.h"

#include <gtest/gtest.h>

#include <bit>

namespace zarn::number_detail {
namespace {

struct table_entry_case {
  int exponent;
  uint64_t high;
  uint64_t low;
};

// Reference entries computed independently with arbitrary-precision integers: both ends, the edges
// where 5^q stops fitting 64 bits (27/28) on either side, and a few in between.
TEST(PowerOfFiveTable, MatchesIndependentlyComputedEntries) {
  const table_entry_case cases[] = {
      {-325, 0xa5ced43b7e3e9188, 0x419ea3bd35385e2d},
      {-324, 0xcf42894a5dce35ea, 0x52064cac828675b9},
      {-200, 0xc3f490aa77bd60fc, 0xbedbfc4411068a9c},
      {-28, 0xfd87b5f28300ca0d, 0x8bca9d6e188853fc},
      {-27, 0x9e74d1b791e07e48, 0x775ea264cf55347e},
      {-26, 0xc612062576589dda, 0x95364afe032a819e},
      {-16, 0xe69594bec44de15b, 0x4c2ebe687989a9b4},
      {-2, 0xa3d70a3d70a3d70a, 0x3d70a3d70a3d70a4},
      {-1, 0xcccccccccccccccc, 0xcccccccccccccccd},
      {0, 0x8000000000000000, 0x0},
      {1, 0xa000000000000000, 0x0},
      {27, 0xcecb8f27f4200f3a, 0x0},
      {28, 0x813f3978f8940984, 0x4000000000000000},
      {55, 0xd0cf4b50cfe20765, 0xfff4b4e3f741cf6d},
      {100, 0x924d692ca61be758, 0x593c2626705f9c56},
      {308, 0x8e679c2f5e44ff8f, 0x570f09eaa7ea7648},
  };
  for (const table_entry_case& c : cases) {
    SCOPED_TRACE(c.exponent);
    EXPECT_EQ(powerOfFive(c.exponent).high, c.high);
    EXPECT_EQ(powerOfFive(c.exponent).low, c.low);
  }
}

TEST(PowerOfFiveTable, EveryEntryIsNormalisedAndExactWhereFivePowerFits) {
  ASSERT_EQ(power_of_five_table.size(), 634u);
  for (const power_of_five_128& entry : power_of_five_table) {
    EXPECT_NE(entry.high >> 63, 0u);
  }
  // 5^0 .. 5^27 fit 64 bits: each entry is the power itself, shifted up, with no low half.
  uint64_t power = 1;
  for (int q = 0; q <= 27; ++q, power *= 5) {
    SCOPED_TRACE(q);
    EXPECT_EQ(powerOfFive(q).high, power << __builtin_clzll(power));
    EXPECT_EQ(powerOfFive(q).low, 0u);
  }
}

// 5^1 .. 5^27 fit 64 bits: each of their reciprocals is rounded up, so that entry x 5^q exceeds a
// power of two by less than 5^q.
TEST(PowerOfFiveTable, ShortReciprocalsAreRoundedUp) {
  uint64_t power = 5;
  for (int q = 1; q <= 27; ++q, power *= 5) {
    SCOPED_TRACE(q);
    const power_of_five_128& entry = powerOfFive(-q);
    const unsigned __int128 high = static_cast<unsigned __int128>(entry.high) * power;
    const unsigned __int128 low = static_cast<unsigned __int128>(entry.low) * power;
    const uint64_t word0 = static_cast<uint64_t>(low);
    const unsigned __int128 upper = high + static_cast<uint64_t>(low >> 64);
    const uint64_t word1 = static_cast<uint64_t>(upper);
    const uint64_t word2 = static_cast<uint64_t>(upper >> 64);
    EXPECT_EQ(std::popcount(word2) + std::popcount(word1), 1);
    EXPECT_GT(word0, 0u);
    EXPECT_LT(word0, power);
  }
}

}  // namespace
}  // namespace zarn::number_detail
