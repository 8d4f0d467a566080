#include "toolkit/util/system/abort.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace {

// No logger exists in these processes: the record still reaches standard error.
TEST(SystemAbortDeathTest, ExitsWithTheFatalMessage) {
  ::unsetenv("ZARN_ABORT");
  EXPECT_EXIT(bex::system::abort("allocate failed: out of memory"), ::testing::ExitedWithCode(255),
              "ZARN encountered a fatal condition and is exiting: allocate failed: out of memory\\.");
  EXPECT_EXIT(bex::system::abort(zarn::zarn_string("disk on fire")), ::testing::ExitedWithCode(255),
              "00-0041.*exiting: disk on fire\\.");
}

TEST(SystemAbortDeathTest, AbortSignalWhenAsked) {
  ::setenv("ZARN_ABORT", "1", 1);
  EXPECT_EXIT(bex::system::abort("core wanted"), ::testing::KilledBySignal(SIGABRT), "core wanted");
  ::unsetenv("ZARN_ABORT");
}

}  // namespace
