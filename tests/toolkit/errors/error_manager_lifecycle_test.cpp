#include <gtest/gtest.h>

#include "toolkit/errors/error_manager.h"
#include "toolkit/logger/log_level.h"
#include "toolkit/util/zarn_string.h"

namespace {

using bex::error_id;
using bex::error_manager;
using zarn::zarn_string;

// Tears the registry down (the catalogue's entries with it), so it runs in a
// program of its own.
TEST(ErrorManagerLifecycleTest, ShutdownThenRegisterStartsAnEmptyRegistry) {
  error_manager::shutdown();
  error_manager::shutdown();  // nothing left to tear down

  error_id out;
  EXPECT_FALSE(error_manager::findError(zarn_string("00-0041"), out));
  bex::error_set none;
  EXPECT_FALSE(error_manager::findErrors(zarn_string("."), none));

  error_manager::registerError(error_id(bex::ll_warning, 0x7D, 3), "only", "entry");
  bex::error_set all;
  ASSERT_TRUE(error_manager::findErrors(zarn_string("."), all));
  EXPECT_EQ(all.size(), 1u);
  EXPECT_TRUE(all.contains(error_id(0, 0x7D, 3)));
  EXPECT_STREQ(error_manager::errorInfo(error_id(0, 0x00, 41)).description.c_str(), "No description found.");
}

TEST(ErrorManagerLifecycleTest, ErrorInfoCreatesAnEmptyRegistry) {
  error_manager::shutdown();
  EXPECT_STREQ(error_manager::errorInfo(error_id(0, 0x00, 41)).action.c_str(), "No recommended action.");
  bex::error_set none;
  EXPECT_FALSE(error_manager::findErrors(zarn_string("."), none));
  error_manager::init();  // exists already: nothing changes
  EXPECT_FALSE(error_manager::findErrors(zarn_string("."), none));
}

}  // namespace
