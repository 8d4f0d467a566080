#include "zarn/crc/zarn_crc.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(Crc32cAliasTest, ChecksumsThroughTheVariantOfTheBuild) {
#ifndef ZARN_COMPAT_BUILD
  if (!__builtin_cpu_supports("sse4.2") || !__builtin_cpu_supports("pclmul")) {
    GTEST_SKIP() << "processor lacks SSE4.2 or PCLMULQDQ";
  }
#endif
  std::uint32_t crc = 0xFFFFFFFFu;
  zarn::crc32c::crc32("123456789", 9, crc);
  EXPECT_EQ(crc, 0x1CF96D7Cu);
}

}  // namespace
