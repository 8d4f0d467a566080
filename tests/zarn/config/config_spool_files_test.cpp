#include "zarn/config/config_spool_files.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fake_config_services.h"
#include "zarn/config/zarn_config.h"
#include "zarn/config/zarn_config_data.h"

namespace {

using namespace zarn::zarn_config;
using removals = std::vector<std::pair<std::string, std::string>>;

TEST(SpoolFilesTest, OnlyTheProcesssOwnNamedLoadRemovesSpoolFiles) {
  zarn_config_test::fake_config_services fake;
  const scoped_config_services services(fake);
  init();
  zarn::_zarn_config_detail::removeInstanceSpoolFiles("/var/tmp");
  g_isGlobalInit = true;
  zarn::_zarn_config_detail::removeInstanceSpoolFiles("/var/tmp");
  zarn::zarn_config_data::global().Name = zarn_config_string("inst", "Name", 2);
  zarn::_zarn_config_detail::removeInstanceSpoolFiles("/var/tmp/spool");
  g_isGlobalInit = false;
  terminate();
  EXPECT_EQ(fake.removals, (removals{{"inst", "/var/tmp/spool"}}));
}

}  // namespace
