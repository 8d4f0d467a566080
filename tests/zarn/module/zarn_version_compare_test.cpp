#include "zarn/module/zarn_version_compare.h"

#include <gtest/gtest.h>

#include "sdk/include/zarn_api.h"
#include "zarn/engine/zarn_version.h"

namespace {

using zarn::_zarn_module_detail::compareVersions;

TEST(VersionCompareTest, VersionsCompareByTheirWeightedFirstFourNumbers) {
  const struct {
    const char* server;
    const char* given;
    int result;
  } cases[] = {
      {"5.3.0.0", "5.3", 0},     {"5.3.0.0.7.9", "  5.3.0.0.1", 0},
      {"5.3.0.1", "5.3", 1},     {"5.3", "5.3.0.1", -1},
      {"5.3.2.1", "5.3.10", -1}, {"5.3", "999", -1},
      {"0.0.0.0", "999", 1},     {"dev", "999", 1},
      {"dev", "0", 0},           {"1.0.0.0", "0.0.0.1", 1},
      {"100.0", "1000", 0},      {"1.0", "x.2", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compareVersions(c.server, c.given), c.result) << c.server << " vs " << c.given;
  }
}

TEST(VersionCompareTest, TheModuleInterfaceComparesWithTheServersVersion) {
  EXPECT_EQ(zarn_compare_version(zarn::zarn_get_version()), 0);
  EXPECT_EQ(zarn_compare_version("999"), -1);
  EXPECT_EQ(zarn_compare_version("0"), 1);
}

}  // namespace
