#include "zarn/config/config_self_tests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config_test_support.h"
#include "fake_config_services.h"
#include "tests/toolkit/util/system/fake_host.h"
#include "toolkit/util/system/system.h"
#include "zarn/config/_zarn_config_impl.h"
#include "zarn/config/config_error_sink.h"
#include "zarn/config/zarn_config_data.h"

namespace {

using zarn::zarn_string;
using namespace zarn::zarn_config;
using zarn::_zarn_config_detail::_zarn_config_impl;
using zarn::_zarn_config_detail::text_origin;
using zarn::byte_search::self_test_outcome;
using errors = std::vector<zarn_string>;

// The self-tests of a configuration object, inside an error sink, with services the test chooses.
class SelfTestsTest : public ::testing::Test {
 protected:
  zarn::zarn_config_data data;
  _zarn_config_impl config{&data, text_origin::outside};
  zarn_config_test::fake_config_services fake;
  config_error_sink sink;
};

TEST_F(SelfTestsTest, PassingRoutinesReportNothingAndRunTheQueueMapCheckOnce) {
  const scoped_config_services services(fake);
  config._runSelfTests();
  EXPECT_TRUE(sink.errors.empty());
  EXPECT_EQ(fake.filters, (std::vector<std::string>{"/1=2", "/1=+2"}));
  EXPECT_EQ(fake.versions, (std::vector<std::string>{"0.0.0.1", "0"}));
  EXPECT_EQ(fake.byteSearchTests, 1);
  EXPECT_EQ(fake.ackMapTests, 1);
}

TEST_F(SelfTestsTest, EachFailingRoutineIsAnErrorInOrder) {
  fake.filterResult = -11;
  fake.versionResultForExact = 0;
  fake.versionResultForZero = -1;
  fake.byteSearchResult = {self_test_outcome::foundInPrefix, self_test_outcome::missedInWindow};
  const scoped_config_services services(fake);
  config._runSelfTests();
  EXPECT_EQ(sink.errors, (errors{
                             "Unexpected parse result from valid zarn_validate_filter.",
                             "Unexpected parse result from invalid zarn_validate_filter.",
                             "Unexpected result from zarn_version_is_exactly. Expected: 0, Actual: 1.",
                             "Unexpected result from zarn_compare_version. Expected 1",
                             "Host environment issue: custom SSE memchr failed. (0)",
                             "Host environment issue: custom SSE memchr failed. (1)",
                         }));
}

TEST_F(SelfTestsTest, WithValidationDisabledOnlyTheFilterAndVersionTestsRun) {
  fake.filterResult = -11;
  fake.byteSearchResult = {self_test_outcome::skipped, self_test_outcome::missedInWindow};
  const scoped_config_services services(fake);
  const zarn_config_test::scoped_validation_disabled disabled;
  config._runSelfTests();
  zarn::_zarn_config_detail::checkHybridHashMap();
  EXPECT_EQ(sink.errors.size(), 2u);
  EXPECT_EQ(fake.versions.size(), 2u);
  EXPECT_EQ(fake.byteSearchTests, 0);
  EXPECT_EQ(fake.ackMapTests, 0);
}

TEST_F(SelfTestsTest, TheServersOwnRoutinesPassOnThisHost) {
  bex::system::init();
  config._runSelfTests();
  EXPECT_TRUE(sink.errors.empty());
}

TEST(ByteSearchSelfTestServiceTest, TheSse42SearchRunsOnlyWhereTheProcessorHasIt) {
  const config_services services;
  bex_test::fake_host withoutSse42;
  bex::system::init(withoutSse42);
  EXPECT_EQ(services.byteSearchSelfTest().variant0, self_test_outcome::skipped);
  EXPECT_EQ(services.byteSearchSelfTest().variant1, self_test_outcome::passed);

  bex_test::fake_host withSse42;
  withSse42.leaves[1].ecx = 1U << 20;
  bex::system::init(withSse42);
#ifdef ZARN_COMPAT_BUILD
  EXPECT_EQ(services.byteSearchSelfTest().variant0, self_test_outcome::skipped);
#else
  if (__builtin_cpu_supports("sse4.2") != 0) {
    EXPECT_EQ(services.byteSearchSelfTest().variant0, self_test_outcome::passed);
  }
#endif
  bex::system::init();
}

}  // namespace
