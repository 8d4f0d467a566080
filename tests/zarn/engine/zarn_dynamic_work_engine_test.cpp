#include "zarn/engine/zarn_dynamic_work_engine.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using zarn::zarn_dynamic_work_engine;

// A job cannot finish once a callback throws, on the caller's thread or on a worker: the process ends with
// 00-0041 and the exception's text.
TEST(DynamicWorkEngineDeathTest, AThrowingCallbackEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const unsigned long thrower : {0ul, 1ul}) {
    SCOPED_TRACE(thrower);
    EXPECT_EXIT(
        {
          zarn_dynamic_work_engine engine("test", "ZARN:TEST", 2, 2);
          engine.execute(100000,
                         [&](unsigned long worker, unsigned long) {
                           if (worker == thrower) throw std::runtime_error("item failed");
                           return true;
                         },
                         {});
        },
        ::testing::ExitedWithCode(255), "ZARN encountered a fatal condition and is exiting: item failed\\.");
  }
  EXPECT_EXIT(
      {
        zarn_dynamic_work_engine engine("test", "ZARN:TEST", 2, 1);
        engine.execute(1, {}, {});
      },
      ::testing::ExitedWithCode(255), "bad_function_call");
}

}  // namespace
